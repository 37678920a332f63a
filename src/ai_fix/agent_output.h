// The two readers of a running agent's outputs and the channel that hands its output lines
// to the run. Both readers end within a moment when told to stop, and neither keeps more
// than a bounded amount, whatever the agent prints.
#pragma once

#include "core/child_process.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tw {

// Lines from the output reader to the run. The reader waits while it is full (so a fast
// agent is slowed to the run's pace instead of filling memory); once the run stops
// listening, lines are dropped.
class LineChannel {
 public:
  explicit LineChannel(std::size_t capacity = 4096) : capacity_(capacity) {}

  // False when the run no longer listens (the line was dropped) or `stop` was set.
  bool send(std::string line, const std::atomic<bool>& stop);
  void close_sender();
  void close_receiver();
  // The next line if one arrives within the limit; none when the sender has finished and
  // nothing is left.
  std::optional<std::string> recv_line_timeout(std::chrono::milliseconds limit);
  bool finished();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> lines_;
  std::size_t capacity_;
  bool sender_closed_ = false;
  bool receiver_closed_ = false;
};

// Longest output line kept whole; the rest of a longer line is dropped.
inline constexpr std::size_t kMaxAgentLine = std::size_t{1} << 20;
// Error output kept: its last megabyte or so, cut at a line start.
inline constexpr std::size_t kMaxAgentStderr = std::size_t{1} << 20;

// Reads lines (line feed and a carriage return before it removed) until the output ends, a
// read fails, a line is not valid UTF-8 or `stop` is set; then closes the fd and the sender.
void read_agent_stdout(UniqueFd fd, std::shared_ptr<LineChannel> channel, std::shared_ptr<std::atomic<bool>> stop);

// Reads the error output to its end; the empty text when it is not valid UTF-8.
std::string read_agent_stderr(UniqueFd fd, std::shared_ptr<std::atomic<bool>> stop);

}  // namespace tw
