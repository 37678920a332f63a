// The workspace lock, its poisoning, and change_workspace: a change that is not saved is not kept.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "core/guarded.h"
#include "workspace/json.h"
#include "workspace/records.h"
#include "workspace_test_support.h"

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

// How each way a change can end leaves memory and state.json: only a saved change stays, and
// the lock is handed back over what was saved.
TEST(ChangeWorkspace, OnlyASavedChangeReplacesTheWorkspace) {
  enum class Disk { writable, refusing };
  const struct {
    const char* name;
    Disk disk;
    bool refuse;  // the change itself answers an error
    bool kept;
    std::string error;
  } cases[] = {
      {"saved", Disk::writable, false, true, ""},
      {"refused by the change", Disk::writable, true, false, "unknown studio"},
      {"save failed", Disk::refusing, false, false, std::strerror(EISDIR)},
      {"refused before a failing save", Disk::refusing, true, false, "unknown studio"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    Workspace before;
    before.settings.channel = "beta";
    ASSERT_TRUE(save_workspace(dir.path(), before));
    const std::string file_before = testing::read_bytes(dir / kStateFileName);
    if (c.disk == Disk::refusing) std::filesystem::create_directories(dir / "state.json.tmp");
    Guarded<Workspace> guarded(before);

    auto held = change_workspace(guarded, dir.path(), [&](Workspace& ws) -> ChangeOutcome {
      ws.settings.channel = "dev";
      ws.studios.push_back(Studio{"0123456789abcdef", "Acme", "sky", std::nullopt, "t"});
      if (c.refuse) return std::unexpected(error_from_message("unknown studio"));
      return {};
    });

    ASSERT_EQ(held.has_value(), c.kept);
    if (held) {
      EXPECT_EQ((*held)->settings.channel, "dev") << "the lock comes back over the saved workspace";
      EXPECT_EQ(testing::read_bytes(dir / kStateFileName), state_json_text(**held));
    } else {
      EXPECT_EQ(held.error().message, c.error);
      EXPECT_EQ(held.error().code, -1);
    }
    if (held) continue;
    // Memory and file both as before; a later save of something else never writes the change.
    EXPECT_EQ(**guarded.lock(), before);
    EXPECT_EQ(testing::read_bytes(dir / kStateFileName), file_before);
    std::filesystem::remove(dir / "state.json.tmp");
    ASSERT_TRUE(change_workspace(guarded, dir.path(), [](Workspace& ws) -> ChangeOutcome {
      ws.overrides.ignored.push_back("account:0123456789abcdef");
      return {};
    }));
    const auto saved = decode_saved_workspace(*parse_json_keeping_duplicates(testing::read_bytes(dir / kStateFileName)));
    EXPECT_EQ(saved.workspace.settings.channel, "beta");
    EXPECT_TRUE(saved.workspace.studios.empty());
    EXPECT_FALSE(guarded.poisoned());
  }
}

// Callers whose failures are plain texts get the save's text and "state poisoned" as texts.
TEST(ChangeWorkspace, TextErrorsAndAPoisonedLock) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir / "state.json.tmp");
  Guarded<Workspace> guarded;
  const auto change = [](Workspace& ws) -> std::expected<void, std::string> {
    ws.settings.channel = "dev";
    return {};
  };
  auto failed = change_workspace(guarded, dir.path(), change);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), std::strerror(EISDIR));
  EXPECT_EQ((*guarded.lock())->settings.channel, "stable");

  EXPECT_THROW(
      {
        auto held = guarded.lock();
        throw std::runtime_error("failed while holding");
      },
      std::runtime_error);
  bool ran = false;
  auto poisoned = change_workspace(guarded, dir.path(), [&](Workspace&) -> std::expected<void, std::string> {
    ran = true;
    return {};
  });
  ASSERT_FALSE(poisoned);
  EXPECT_EQ(poisoned.error(), "state poisoned");
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace tw
