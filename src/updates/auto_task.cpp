/*
 * Runs the automatic update loop: run sleeps kFirstDelay, calls begin, then calls pass every
 * kPause for ever. Each pass picks a trigger from the first-pass flag, the shared channel-switch
 * flag, the wall-clock gap since the previous pass and the steady time since the last check, and
 * returns none when nothing fires. A triggered pass checks the channel, logs the result and
 * installs a newer release, restarting afterwards. waits_ counts passes postponed while the window
 * is in use and is reset when nothing is installed or an install fails.
 */
#include "updates/auto_task.h"

#include "updates/version.h"

#include <thread>

namespace tw {

void AutoUpdateTask::begin() {
  first_pass_ = true;
  last_check_ = deps_.monotonic();
  previous_tick_ = deps_.wall();
  waits_ = 0;
}

std::optional<std::string> AutoUpdateTask::pass() {
  const auto wall = deps_.wall();
  // A clock set back counts as no gap at all.
  const auto gap = wall > previous_tick_ ? wall - previous_tick_ : std::chrono::system_clock::duration::zero();
  previous_tick_ = wall;
  // exchange clears the flag, so one switch triggers one pass.
  const bool switched = deps_.channel_switched && deps_.channel_switched->exchange(false);
  const auto now = deps_.monotonic();
  const auto since_check = now - last_check_;

  std::string label;
  // Triggers are tried in this order; the first that holds names the pass.
  if (first_pass_) label = "start";
  else if (switched) label = "channel switched";
  else if (gap >= kWakeGap) label = "resume";
  else if (since_check >= kPeriod) label = "every 15 min";
  else return std::nullopt;
  first_pass_ = false;
  // Any trigger restarts the 15-minute period.
  last_check_ = now;

  auto channel = deps_.channel();
  // Without a channel the trigger is used up but nothing is checked.
  if (!channel) return label;
  const std::string prefix = "auto-update (" + label + "): ";
  const std::string& running = deps_.running_version;
  auto found = deps_.check(*channel);
  if (!found) {
    deps_.log("warn", prefix + "check of " + *channel + " failed: " + found.error().message);
    return label;
  }
  if (!*found) {
    deps_.log("info", prefix + running + " is current on " + *channel);
    waits_ = 0;
    return label;
  }
  const shell::FoundRelease& release = **found;
  if (!version_is_newer(release.version, running)) {
    deps_.log("info", prefix + *channel + " offers " + release.version + ", not newer than " + running + ": no downgrade");
    waits_ = 0;
    return label;
  }
  // After four postponements the next triggered pass installs even while the window is in use.
  if (waits_ < kMostWaits && deps_.window_in_use && deps_.window_in_use()) {
    ++waits_;
    deps_.log("info", prefix + release.version + " on " + *channel + " waits, the window is in use (" +
                          std::to_string(waits_) + "/" + std::to_string(kMostWaits) + ")");
    return label;
  }
  deps_.log("info", prefix + "installing " + release.version + " from " + *channel + " (this is " + running + ")");
  auto installed = deps_.install(release);
  if (installed) {
    deps_.log("info", "auto-update: " + release.version + " installed, restarting");
    if (deps_.restart) deps_.restart();
    return label;
  }
  deps_.log("warn", "auto-update: install of " + release.version + " failed: " +
                        friendly_update_error(installed.error(), deps_.update_host));
  waits_ = 0;
  return label;
}

void AutoUpdateTask::run() {
  auto sleep = deps_.sleep ? deps_.sleep : [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  sleep(kFirstDelay);
  begin();
  for (;;) {
    pass();
    sleep(kPause);
  }
}

}  // namespace tw
