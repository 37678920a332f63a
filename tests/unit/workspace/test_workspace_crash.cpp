// A process killed at any moment of a save leaves state.json whole: the old text or the new.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "workspace/records.h"
#include "workspace/json.h"
#include "workspace_test_support.h"

namespace tw {
namespace {

using testing::read_bytes;
using testing::TempDir;

Workspace workspace_with(int projects) {
  Workspace ws;
  for (int i = 0; i < projects; ++i) {
    ws.projects.push_back({std::to_string(i), "/games/" + std::string(200, 'x'), "Game " + std::to_string(i),
                           std::nullopt, std::nullopt, "2025-01-02T03:04:05Z"});
  }
  return ws;
}

TEST(WorkspaceCrash, KilledSaverNeverLeavesAPartialFile) {
  TempDir dir;
  // Texts of very different sizes, so a half-written file could not pass for either.
  const Workspace small = workspace_with(1);
  const Workspace large = workspace_with(400);
  const std::string small_text = state_json_text(small);
  const std::string large_text = state_json_text(large);
  ASSERT_TRUE(save_workspace(dir.path(), small));

  std::mt19937 random(20250102);
  std::uniform_int_distribution<int> delay_us(0, 4000);
  for (int round = 0; round < 300; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (unsigned i = 0;; ++i) {
        if (!save_workspace(dir.path(), i % 2 ? large : small)) ::_exit(2);
      }
    }
    ::usleep(static_cast<useconds_t>(delay_us(random)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped by itself in round " << round;

    const std::string found = read_bytes(dir / "state.json");
    ASSERT_TRUE(found == small_text || found == large_text)
        << "round " << round << ": " << found.size() << " bytes";
  }
}

}  // namespace
}  // namespace tw
