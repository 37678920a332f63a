/*
 * Provides the bounded line channel and the two readers of a running agent's output. Each reader
 * polls its fd in 50 ms steps, so a set stop flag ends it within about that long. The output
 * reader splits bytes into lines, trims overlong ones and sends them into the channel, then closes
 * the sender. The run pulls lines with `recv_line_timeout` and uses `finished` to tell the real
 * end from a mere timeout. The error reader keeps only a tail of the text.
 */
#include "ai_fix/agent_output.h"

#include "core/utf8.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace tw {

namespace {

// How often a blocked reader looks at its stop flag.
constexpr int kStopCheckMs = 50;

enum class Wait { ready, stopped, failed };

// The stop flag is checked before every poll of at most 50 ms. A hang-up also makes poll return
// above zero, so it counts as ready and the next read sees 0 and ends. An EINTR simply polls
// again.
Wait wait_readable(int fd, const std::atomic<bool>& stop) {
  while (!stop.load()) {
    pollfd p{fd, POLLIN, 0};
    int n = ::poll(&p, 1, kStopCheckMs);
    if (n > 0) return Wait::ready;
    if (n < 0 && errno != EINTR) return Wait::failed;
  }
  return Wait::stopped;
}

// The longest prefix of at most `max` bytes that ends on a character boundary.
std::size_t boundary_at_most(const std::string& text, std::size_t max) {
  // `text[max]` is the first byte dropped. If it is a continuation byte (10xxxxxx), the character
  // straddles the cut, so step back to its lead byte. Example: "a€b" with max 3: bytes 3 and 2 are
  // continuations, so cut ends at 1 and the result is "a".
  if (text.size() <= max) return text.size();
  std::size_t cut = max;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

}  // namespace

bool LineChannel::send(std::string line, const std::atomic<bool>& stop) {
  std::unique_lock lock(mutex_);
  // The wait is in 50 ms steps so a set stop is seen even when the run never drains. On stop, the
  // line is dropped and false is returned.
  while (!receiver_closed_ && lines_.size() >= capacity_) {
    if (stop.load()) return false;
    changed_.wait_for(lock, std::chrono::milliseconds(kStopCheckMs));
  }
  // Reached also when close_receiver ran during the wait: the line is dropped.
  if (receiver_closed_) return false;
  lines_.push_back(std::move(line));
  changed_.notify_all();
  return true;
}

void LineChannel::close_sender() {
  std::lock_guard lock(mutex_);
  sender_closed_ = true;
  changed_.notify_all();
}

void LineChannel::close_receiver() {
  std::lock_guard lock(mutex_);
  receiver_closed_ = true;
  // Clearing the queue frees its memory and lets a waiting sender leave its loop.
  lines_.clear();
  changed_.notify_all();
}

std::optional<std::string> LineChannel::recv_line_timeout(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // Lines still queued after the sender closed are handed out before none is returned.
  changed_.wait_for(lock, limit, [&] { return !lines_.empty() || sender_closed_; });
  if (lines_.empty()) return std::nullopt;
  std::string line = std::move(lines_.front());
  lines_.pop_front();
  // Wakes a sender waiting for room.
  changed_.notify_all();
  return line;
}

// `recv_line_timeout` returns none both on a timeout and at the end; only this tells the two
// apart.
bool LineChannel::finished() {
  std::lock_guard lock(mutex_);
  return sender_closed_ && lines_.empty();
}

void read_agent_stdout(UniqueFd fd, std::shared_ptr<LineChannel> channel, std::shared_ptr<std::atomic<bool>> stop) {
  std::string line;
  bool overlong = false;
  char buffer[8192];
  // One complete line: handed over unless it is not valid UTF-8, which ends the reading.
  auto finish_line = [&]() -> bool {
    if (!overlong && !line.empty() && line.back() == '\r') line.pop_back();
    // An overlong line holds bytes past the cap, so `boundary_at_most` can look at the byte at the
    // cap and cut on a character boundary.
    if (overlong) line.resize(boundary_at_most(line, kMaxAgentLine));
    overlong = false;
    // The line is not sent when it is invalid. At end of input (the call at 163) the result is
    // ignored, because the loop ends anyway.
    if (!is_valid_utf8(line)) return false;
    // This may block while the channel is full. A dropped line does not end the reading; a set
    // stop ends it at the next wait.
    channel->send(std::move(line), *stop);
    line.clear();
    return true;
  };
  bool reading = true;
  while (reading && wait_readable(fd.get(), *stop) == Wait::ready) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    // An interrupted read is retried.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // At end of input, a last line with no line feed is still handed over. After a failed read,
      // a partial line is dropped.
      if (n == 0 && !line.empty()) finish_line();
      break;
    }
    std::string_view chunk(buffer, static_cast<std::size_t>(n));
    while (!chunk.empty()) {
      // A piece with no line feed stays in `line` until a later read completes it. Example: chunk
      // "ab\ncd" finishes "ab" and keeps "cd".
      std::size_t nl = chunk.find('\n');
      std::string_view part = chunk.substr(0, nl);
      if (line.size() + part.size() > kMaxAgentLine) {
        // The line grows to at most kMaxAgentLine + 4 bytes. Once it is that long, the count is 0
        // and the rest of the line is read and discarded up to its line feed.
        line.append(part.substr(0, kMaxAgentLine + 4 > line.size() ? kMaxAgentLine + 4 - line.size() : 0));
        overlong = true;
      } else {
        line.append(part);
      }
      if (nl == std::string_view::npos) break;
      chunk.remove_prefix(nl + 1);
      if (!finish_line()) {
        reading = false;
        break;
      }
    }
  }
  // The fd is closed before the sender, so when the run sees `finished` the pipe is already
  // released.
  fd.reset();
  channel->close_sender();
}

std::string read_agent_stderr(UniqueFd fd, std::shared_ptr<std::atomic<bool>> stop) {
  std::string text;
  char buffer[8192];
  while (wait_readable(fd.get(), *stop) == Wait::ready) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // Trimming waits until the text is twice the limit, so each erase is paid for by a megabyte of
    // reading. The tail starts at the first line feed within the last kMaxAgentStderr bytes, or
    // exactly that many bytes from the end when there is none.
    if (text.size() > 2 * kMaxAgentStderr) {
      // Only the last lines are ever used: keep the tail, starting at a line.
      std::size_t from = text.find('\n', text.size() - kMaxAgentStderr);
      text.erase(0, from == std::string::npos ? text.size() - kMaxAgentStderr : from + 1);
    }
  }
  fd.reset();
  return is_valid_utf8(text) ? text : std::string();
}

}  // namespace tw
