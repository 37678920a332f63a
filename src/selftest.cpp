/*
 * Prints to stderr that no self-test is available and returns status 1.
 */
#include "selftest.h"

#include <cstdio>

namespace tw {

int run_self_test() {
  std::fputs("tidewarden-desktop: the self-test is not available in this build\n", stderr);
  return 1;
}

}  // namespace tw
