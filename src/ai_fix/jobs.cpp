/*
 * Keeps one process-wide guarded map of running agent jobs. Cancel and stop copy entries under the
 * lock and send signals only after it is released, so the pause between signals never holds the
 * lock.
 */
#include "ai_fix/jobs.h"

#include <csignal>
#include <thread>
#include <unistd.h>

namespace tw {

Guarded<AiFixJobs>& init_ai_fix_jobs() {
  // Built on the first call.
  static Guarded<AiFixJobs> jobs;
  return jobs;
}

std::expected<Guarded<AiFixJobs>::Lock, LockPoisoned> lock_ai_fix_jobs() {
  return init_ai_fix_jobs().lock();
}

void kill_process_group(std::int32_t group, std::chrono::milliseconds pause) {
  // Below 2 covers the 0 of a job not started or ended. The negative id sends each signal to the
  // whole group.
  if (group < 2 || group == ::getpgrp()) return;
  ::kill(-group, SIGTERM);
  std::this_thread::sleep_for(pause);
  ::kill(-group, SIGKILL);
}

bool cancel_ai_fix_job(std::string_view job) {
  AiFixJob copy;
  {
    auto jobs = lock_ai_fix_jobs();
    // A poisoned lock is reported the same as an unknown job.
    if (!jobs) return false;
    auto it = (**jobs).find(job);
    if (it == (**jobs).end()) return false;
    copy = it->second;
  }
  // The flag is set before the signals, so it already reads true when the group dies.
  copy.cancel->store(true);
  kill_process_group(copy.pid);
  return true;
}

void stop_ai_fix_agents() {
  std::vector<AiFixJob> running;
  {
    auto jobs = lock_ai_fix_jobs();
    if (!jobs) return;
    for (const auto& [id, job] : **jobs) running.push_back(job);
  }
  for (const auto& job : running) {
    job.cancel->store(true);
    kill_process_group(job.pid);
  }
}

}  // namespace tw
