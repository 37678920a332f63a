// The self-test: starts the command-line tool once, waits for its handshake and prints
// one JSON report line.
#pragma once

#include "sidecar/client.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>

namespace tw {

// 0 when the tool answered its handshake, 1 otherwise.
int run_self_test();

struct SelfTestOptions {
  std::function<std::expected<std::filesystem::path, std::string>()> current_exe;
  std::function<std::expected<SessionSecret, std::string>()> draw_secret;
  std::chrono::milliseconds answer_limit = std::chrono::seconds(30);
  std::function<void(pid_t)> before_write;  // tests only: runs after the start, before the write
};

// The default options: /proc/self/exe, the secure random source, 30 s.
SelfTestOptions default_self_test_options();

// The report line (status 0) or the failure message (status 1), without line ends.
struct SelfTestOutcome {
  int status = 1;
  std::string text;
};

SelfTestOutcome self_test(const SelfTestOptions& options);

}  // namespace tw
