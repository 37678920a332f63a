// File modes do not bind root: a test of what they do proves nothing as root, so it skips
// itself there. make test runs every suite as an ordinary user, and
// `scripts/run_tests.sh ctest -R NAME` runs one test that way by hand.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#define TW_SKIP_AS_ROOT()                                                                      \
  do {                                                                                         \
    if (::geteuid() == 0)                                                                      \
      GTEST_SKIP() << "file modes do not bind root: run it as an ordinary user (scripts/run_tests.sh ctest -R ...)"; \
  } while (false)
