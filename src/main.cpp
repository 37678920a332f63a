#include "app/entry.h"

int main(int argc, char** argv) {
  tw::start_program(argc, argv);
}
