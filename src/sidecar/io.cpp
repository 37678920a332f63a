/*
 * Drains a sidecar child's standard output and standard error on one thread until both close and
 * the child has exited. Output lines that are JSON objects with a non-negative integer "id"
 * complete the promise waiting in the channel's pending map. "progress" notifications become
 * events tagged with the job looked up in the channel's jobs map. Standard error only feeds a
 * bounded tail. At the end the child is reaped under its io lock, running is cleared, the end is
 * logged with that tail, and every request still pending gets the stopped error.
 */
#include "sidecar/io.h"

#include "app/entry.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tw {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

bool is_trailing_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void log_line(const SidecarLogFn& log, std::string_view level, std::string_view message) {
  if (!log) return;
  try {
    log(level, message);
  } catch (...) {
    // Logging never fails the caller.
  }
}

std::optional<std::uint64_t> non_negative_integer(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

// The member `name` when it is a non-negative integer.
std::optional<std::uint64_t> id_member(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  return it == object.end() ? std::nullopt : non_negative_integer(*it);
}

void wait_for_exit(int pidfd) {
  pollfd p{pidfd, POLLIN, 0};
  while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

// Reaps the ended child under the io lock, so that no one signals its group afterwards.
int reap(SidecarChild& child) {
  int status = 0;
  auto io = child.io.lock();
  // If waitpid fails with anything but EINTR, status stays 0 and reads as exit code 0 when turned
  // into an end reason.
  while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (io) (*io)->reaped = true;
  return status;
}

// The map is swapped out under the lock and its promises are set after the lock is released; if
// the lock cannot be taken, nothing is failed.
void fail_pending(SidecarChannel& channel) {
  std::unordered_map<std::uint64_t, std::promise<RpcOutcome>> waiting;
  if (auto pending = channel.pending.lock()) waiting.swap(**pending);
  for (auto& [id, slot] : waiting) slot.set_value(std::unexpected(error_from_message(kSidecarStopped)));
}

}  // namespace

// A line whose newline has not arrived yet stays in buffer_; past kLineBytes, the rest up to the
// newline is dropped. For "ab\ncd", "ab" is stored and "cd" waits for the next chunk.
void StderrTail::feed(std::string_view chunk) {
  // Each byte is looked at once, whatever the sizes of the chunks.
  for (;;) {
    const std::size_t nl = chunk.find('\n');
    const std::string_view piece = chunk.substr(0, nl);
    if (buffer_.size() < kLineBytes) buffer_.append(piece.substr(0, kLineBytes - buffer_.size()));
    if (nl == std::string_view::npos) return;
    std::string line = lossy_utf8(buffer_);
    buffer_.clear();
    while (!line.empty() && is_trailing_space(line.back())) line.pop_back();
    if (lines_.size() == kLines) lines_.pop_front();
    lines_.push_back(std::move(line));
    chunk.remove_prefix(nl + 1);
  }
}

// scanned_ marks how far buffer_ has already been searched, so a line arriving in many chunks is
// not rescanned from its start; lines are handed over with their '\n'.
void LineSplitter::feed(std::string_view bytes, const std::function<void(std::string_view line)>& on_line) {
  buffer_.append(bytes);
  std::size_t start = 0;
  for (std::size_t nl; (nl = buffer_.find('\n', scanned_)) != std::string::npos; scanned_ = start) {
    on_line(std::string_view(buffer_).substr(start, nl + 1 - start));
    start = nl + 1;
  }
  buffer_.erase(0, start);
  scanned_ = buffer_.size();
  // One very long line (a large answer) must not keep its room for the life of the sidecar.
  constexpr std::size_t kKeep = 256u << 10;
  // Shrinks only above 256 KiB of capacity with at most 128 KiB still held, so a buffer in steady
  // use is not reallocated on every call.
  if (buffer_.capacity() > kKeep && buffer_.size() <= kKeep / 2) buffer_.shrink_to_fit();
}

RpcOutcome answer_outcome(const nlohmann::json& answer) {
  // An "error" member wins even when "result" is also present; with neither, the outcome is JSON
  // null.
  if (auto err = answer.find("error"); err != answer.end()) return std::unexpected(error_from_rpc(*err));
  auto result = answer.find("result");
  return result != answer.end() ? *result : nlohmann::json(nullptr);
}

void handle_output_line(SidecarChannel& channel, std::string_view line, const SidecarEmitFn& emit) {
  // Parsed without exceptions; invalid JSON and non-object lines are ignored.
  auto message = nlohmann::json::parse(line.begin(), line.end(), nullptr, false);
  if (message.is_discarded() || !message.is_object()) return;

  if (auto id = id_member(message, "id")) {
    std::promise<RpcOutcome> slot;
    {
      auto pending = channel.pending.lock();
      if (!pending) return;
      auto it = (*pending)->find(*id);
      // An id with no waiter, such as one already failed by fail_pending, is dropped.
      if (it == (*pending)->end()) return;
      slot = std::move(it->second);
      (*pending)->erase(it);
    }
    slot.set_value(answer_outcome(message));
    return;
  }

  auto method = message.find("method");
  if (method == message.end() || !method->is_string() ||
      method->get_ref<const std::string&>() != "progress") {
    return;
  }
  // `params` goes to the page as the sidecar sent it, its members in their order: read again
  // keeping it (progress lines are short; answers are not read twice).
  const auto sent = message.find("params");
  nlohmann::ordered_json params = nullptr;
  if (sent != message.end()) {
    auto ordered = nlohmann::ordered_json::parse(line.begin(), line.end(), nullptr, false);
    if (auto kept = ordered.find("params"); !ordered.is_discarded() && kept != ordered.end()) params = std::move(*kept);
  }
  std::optional<std::string> job;
  // The job comes from params.requestId through the jobs map; without a match the event carries no
  // job.
  if (sent != message.end() && sent->is_object()) {
    if (auto request = id_member(*sent, "requestId")) {
      if (auto jobs = channel.jobs.lock()) {
        if (auto it = (*jobs)->find(*request); it != (*jobs)->end()) job = it->second;
      }
    }
  }
  emit_sidecar_progress(emit, params, job);
}

// Exit 1 gives "exit code Some(1), signal None"; death by signal 9 gives "exit code None, signal
// Some(9)".
std::string end_reason_from_status(int status) {
  std::string code = "None", signal = "None";
  if (WIFEXITED(status)) code = "Some(" + std::to_string(WEXITSTATUS(status)) + ")";
  if (WIFSIGNALED(status)) signal = "Some(" + std::to_string(WTERMSIG(status)) + ")";
  return "exit code " + code + ", signal " + signal;
}

void run_sidecar_io(std::shared_ptr<SidecarChannel> channel, std::shared_ptr<SidecarChild> child,
                    UniqueFd stdout_fd, UniqueFd stderr_fd, SidecarLogFn log, SidecarEmitFn emit) {
  LineSplitter out_lines;
  StderrTail tail;
  std::string reason = "closed";
  bool exited = false;
  bool failed = false;
  std::vector<char> chunk(kChunk);

  const auto on_line = [&](std::string_view line) { handle_output_line(*channel, line, emit); };
  auto on_stdout = [&](std::string_view bytes) { out_lines.feed(bytes, on_line); };

  // Read both streams until they end and the child has ended. Once it has, only what is
  // already in the pipes is taken: a grandchild holding a pipe open cannot stall the end.
  while (true) {
    pollfd fds[3];
    UniqueFd* owners[3] = {};
    nfds_t n = 0;
    for (UniqueFd* fd : {&stdout_fd, &stderr_fd}) {
      if (*fd) {
        owners[n] = fd;
        fds[n++] = pollfd{fd->get(), POLLIN, 0};
      }
    }
    if (!exited) fds[n++] = pollfd{child->pidfd.get(), POLLIN, 0};
    if (n == 0) break;

    // After the child's end the timeout is 0, so a round with nothing ready ends the loop; before
    // it, poll never returns 0.
    int ready = ::poll(fds, n, exited ? 0 : -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      reason = std::string("error: ") + std::strerror(errno);
      failed = true;
      break;
    }
    if (ready == 0) break;

    for (nfds_t i = 0; i < n && !failed; ++i) {
      if (fds[i].revents == 0) continue;
      if (owners[i] == nullptr) {
        exited = true;
        continue;
      }
      // One read per ready descriptor per round; EINTR and EAGAIN just skip it until the next
      // poll.
      ssize_t got = ::read(fds[i].fd, chunk.data(), chunk.size());
      if (got < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        reason = std::string("error: ") + std::strerror(errno);
        failed = true;
      } else if (got == 0) {
        owners[i]->reset();
      } else if (owners[i] == &stdout_fd) {
        on_stdout(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
      } else {
        tail.feed(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
      }
    }
    if (failed) break;
  }

  // On this path the loop only ends after the pidfd was seen ready, so the child has already ended
  // when it is waited for.
  if (!failed) reason = end_reason_from_status(reap(*child));

  // Logged as a warning when running was still set, and as info when it had already been cleared.
  const bool was_running = channel->running.exchange(false);
  std::string message = "sidecar stopped (" + reason + ")";
  if (!tail.lines().empty()) {
    for (const auto& l : tail.lines()) message += "\n" + l;
  }
  log_line(log, was_running ? "warn" : "info", message);
  fail_pending(*channel);

  if (failed) {
    // The readers gave up, but the child must still be waited for.
    wait_for_exit(child->pidfd.get());
    reap(*child);
  }
}

}  // namespace tw
