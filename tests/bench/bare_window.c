/* Placeholder, replaced by the start-up benchmark's reference window. */
int main(void) { return 0; }
