#include "app/entry.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // Large blocks (a big read's text) get their own mapping, returned to the system when
  // freed. Left to itself the C library raises this limit, and with it how much freed
  // memory each thread's heap may keep, to the size of the largest block freed so far.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
  tw::start_program(argc, argv);
}
