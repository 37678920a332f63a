// The automatic update task: checks the chosen channel at start, after a channel switch,
// after the machine wakes and every 15 minutes, and installs a newer release by itself,
// postponing at most four times while the main window is in use.
#pragma once

#include "commands/error.h"
#include "shell/updater.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

struct AutoUpdateDeps {
  std::function<std::chrono::steady_clock::time_point()> monotonic = [] { return std::chrono::steady_clock::now(); };
  std::function<std::chrono::system_clock::time_point()> wall = [] { return std::chrono::system_clock::now(); };
  std::function<void(std::chrono::milliseconds)> sleep;
  std::atomic<bool>* channel_switched = nullptr;
  // The settings' channel; none when the workspace lock is poisoned.
  std::function<std::optional<std::string>()> channel;
  std::function<std::expected<std::optional<shell::FoundRelease>, CommandError>(const std::string& channel)> check;
  std::function<bool()> window_in_use;
  // Stops the sidecar, downloads, verifies and installs; the raw error text on failure.
  std::function<std::expected<void, std::string>(const shell::FoundRelease&)> install;
  std::function<void()> restart;
  std::function<void(std::string_view level, const std::string& message)> log;
  std::string running_version;
  std::string update_host;
};

class AutoUpdateTask {
 public:
  static constexpr std::chrono::seconds kFirstDelay{10};
  static constexpr std::chrono::seconds kPause{5};
  static constexpr std::chrono::seconds kWakeGap{66};
  static constexpr std::chrono::seconds kPeriod{900};
  static constexpr std::uint32_t kMostWaits = 4;

  explicit AutoUpdateTask(AutoUpdateDeps deps) : deps_(std::move(deps)) {}

  // The state after the first delay.
  void begin();
  // One pass; answers the trigger's label, or none when nothing triggered.
  std::optional<std::string> pass();
  // begin, then pass and pause for ever (the restart after an install is the only way out).
  [[noreturn]] void run();

  std::uint32_t waits() const { return waits_; }

 private:
  AutoUpdateDeps deps_;
  bool first_pass_ = true;
  std::chrono::steady_clock::time_point last_check_{};
  std::chrono::system_clock::time_point previous_tick_{};
  std::uint32_t waits_ = 0;
};

}  // namespace tw
