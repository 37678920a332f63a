// The workspace lock and its poisoning.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/guarded.h"
#include "workspace/records.h"

namespace tw {
namespace {

TEST(WorkspaceLock, ChangesMadeUnderTheLockStay) {
  Guarded<Workspace> guarded;
  {
    auto ws = lock_workspace(guarded);
    ASSERT_TRUE(ws);
    (*ws)->settings.channel = "beta";
  }
  auto ws = lock_workspace(guarded);
  ASSERT_TRUE(ws);
  EXPECT_EQ((*ws)->settings.channel, "beta");
}

TEST(WorkspaceLock, HolderFailingPoisonsTheLockForGood) {
  Guarded<Workspace> guarded;
  EXPECT_THROW(
      {
        auto ws = lock_workspace(guarded);
        (*ws)->settings.channel = "half";
        throw std::runtime_error("failed while holding");
      },
      std::runtime_error);
  EXPECT_TRUE(guarded.poisoned());
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto ws = lock_workspace(guarded);
    ASSERT_FALSE(ws);
    EXPECT_EQ(ws.error().message, "state poisoned");
    EXPECT_EQ(ws.error().code, -1);
    EXPECT_TRUE(ws.error().data.is_null());
  }
}

// Taking and releasing the lock while some other failure unwinds the stack is a normal use.
TEST(WorkspaceLock, LockUsedDuringUnrelatedUnwindingStaysSound) {
  Guarded<int> guarded(0);
  struct TouchOnUnwind {
    Guarded<int>& guarded;
    ~TouchOnUnwind() {
      if (auto value = guarded.lock()) **value += 1;
    }
  };
  try {
    TouchOnUnwind touch{guarded};
    throw std::runtime_error("unrelated");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(guarded.poisoned());
  auto value = guarded.lock();
  ASSERT_TRUE(value);
  EXPECT_EQ(**value, 1);
}

}  // namespace
}  // namespace tw
