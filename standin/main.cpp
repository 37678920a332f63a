// Stand-in for the tidewarden command-line tool, so the program has a sidecar to talk to
// on machines where the real tool is not installed.
#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
  std::fputs("usage: tidewarden serve --stdio\n", stderr);
  return 2;
}
