/*
 * Tests tw::Guarded's poisoning. An exception thrown while a lock() access is alive makes every
 * later lock() test false. A lock taken and released inside a destructor that runs during an
 * unrelated exception's unwinding leaves the guard usable, and its write persists.
 */
#include "core/guarded.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace tw {
namespace {

TEST(Guarded, AFailureWhileHeldPoisonsTheLockForGood) {
  Guarded<std::vector<int>> guarded;
  {
    auto access = guarded.lock();
    ASSERT_TRUE(access);
    (*access)->push_back(1);
  }
  EXPECT_THROW(
      {
        auto access = guarded.lock();
        (*access)->push_back(2);
        throw std::runtime_error("halfway");
      },
      std::runtime_error);
  EXPECT_FALSE(guarded.lock());
  EXPECT_FALSE(guarded.lock());
}

TEST(Guarded, ALockTakenWhileAnotherFailureUnwindsIsNotPoisoned) {
  Guarded<int> guarded(0);
  struct TakesLockWhileUnwinding {
    Guarded<int>& g;
    ~TakesLockWhileUnwinding() {
      auto access = g.lock();
      **access = 1;
    }
  };
  try {
    TakesLockWhileUnwinding t{guarded};
    throw std::runtime_error("elsewhere");
  } catch (const std::runtime_error&) {
  }
  auto access = guarded.lock();
  ASSERT_TRUE(access);
  EXPECT_EQ(**access, 1);
}

}  // namespace
}  // namespace tw
