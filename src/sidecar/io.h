// The sidecar's shared state and its output reader: one thread per child that splits the
// child's output into lines, hands answers to their waiting requests, turns progress
// notifications into events, keeps the last lines of standard error, and notices the end.
#pragma once

#include "core/child_process.h"
#include "commands/error.h"
#include "core/guarded.h"
#include "sidecar/client.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <deque>
#include <expected>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tw {

using RpcOutcome = std::expected<nlohmann::json, CommandError>;

// What a handle and its output reader share; it outlives whichever goes first.
struct SidecarChannel {
  Guarded<std::unordered_map<std::uint64_t, std::promise<RpcOutcome>>> pending;
  Guarded<std::unordered_map<std::uint64_t, std::string>> jobs;
  std::atomic<bool> running{true};
  // Requests carrying a confirm token that have not answered yet: a stop for an install
  // waits for them, so a write the user confirmed is never cut off half-way.
  std::mutex confirmed_mutex;
  std::condition_variable confirmed_idle;
  int confirmed = 0;
};

// The child process. Its standard input is written, and the child reaped, only under the
// lock, so a process group is never signalled after its leader's id could be reused.
struct SidecarChild {
  struct Io {
    UniqueFd stdin_fd;
    bool taken = false;   // stopped: never written again
    bool reaped = false;  // waited for by the reader
  };

  pid_t pid = -1;
  UniqueFd pidfd;  // readable once the child has ended
  Guarded<Io> io;
};

// The last 20 lines of the child's standard error, oldest first.
class StderrTail {
 public:
  static constexpr std::size_t kLines = 20;
  void feed(std::string_view chunk);
  const std::deque<std::string>& lines() const { return lines_; }

 private:
  std::string buffer_;
  std::deque<std::string> lines_;
};

// The answer or failure carried by an answer object (one with a non-negative integer id).
RpcOutcome answer_outcome(const nlohmann::json& answer);

// Handles one complete line of the child's standard output.
void handle_output_line(SidecarChannel& channel, std::string_view line, const SidecarEmitFn& emit);

// "exit code Some(1), signal None" from a wait status.
std::string end_reason_from_status(int status);

// The output reader; runs on its own thread until the child has ended.
void run_sidecar_io(std::shared_ptr<SidecarChannel> channel, std::shared_ptr<SidecarChild> child,
                    UniqueFd stdout_fd, UniqueFd stderr_fd, SidecarLogFn log, SidecarEmitFn emit);

}  // namespace tw
