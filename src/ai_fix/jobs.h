// The running AI fix agents, so that a cancel or the program's exit can stop them, and the
// stopping of a process group.
#pragma once

#include "core/guarded.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct AiFixJob {
  // The agent's process id, which is also its process group id; 0 until it has started
  // and again once it has ended, so nothing signals a group id the system may reuse.
  std::int32_t pid = 0;
  std::shared_ptr<std::atomic<bool>> cancel;
  // The repository the run works in, once known: one run per repository at a time.
  std::string root;
};

using AiFixJobs = std::map<std::string, AiFixJob, std::less<>>;

Guarded<AiFixJobs>& init_ai_fix_jobs();
std::expected<Guarded<AiFixJobs>::Lock, LockPoisoned> lock_ai_fix_jobs();

// SIGTERM to the group, a pause, then SIGKILL to the group; nothing for ids below 2 or for
// this program's own group. Errors are ignored.
void kill_process_group(std::int32_t group, std::chrono::milliseconds pause = std::chrono::milliseconds(300));

// What `job_cancel` does for a job id: sets the run's cancel flag and stops its group.
// True when a running AI fix had that id.
bool cancel_ai_fix_job(std::string_view job);

// What the exit handling does: copies every entry, then sets each cancel flag and stops
// each group, one after the other.
void stop_ai_fix_agents();

}  // namespace tw
