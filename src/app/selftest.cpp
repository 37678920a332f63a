/*
 * Runs a one-shot check that the `tidewarden` sidecar beside the executable starts and completes
 * its handshake. `run` starts the sidecar with piped stdio and sends one `session.hello` request
 * carrying a fresh secret. A detached reader thread scans the sidecar's output for the reply with
 * id 1 and hands it over through a shared `ReplyChannel`, while the caller waits up to
 * `answer_limit`. The sidecar is then killed and reaped in every case, and the reply is checked
 * for an error, the protocol and a method list. The outcome is a one-line JSON report or a failure
 * message with status 1.
 */
#include "app/selftest.h"

#include "core/child_process.h"
#include "core/hex.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tw {

namespace {

// The channel between the reader thread and the waiting caller: at most one answer, and
// closed when the reader ends.
struct ReplyChannel {
  // Guards `answer` and `closed`, which the reader writes and the waiting caller reads.
  std::mutex mutex;
  std::condition_variable changed;
  // Set at most once, because the reader stops after the first accepted answer.
  std::optional<nlohmann::json> answer;
  bool closed = false;
};

// Lead bytes C0, C1 and F5 to FF fall to the final else and fail, which rejects the two-byte
// overlong forms and anything above four bytes.
bool valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t i = 0, n = s.size();
  while (i < n) {
    unsigned c = p[i];
    std::size_t len = 0;
    unsigned lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (c < 0x80) {
      len = 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;  // no overlong forms
      if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is invalid rather than read past the end.
    if (i + len > n) return false;
    for (std::size_t j = 1; j < len; ++j) {
      unsigned b = p[i + j];
      // Only the second byte uses the narrowed range; later continuation bytes always take 80 to
      // BF.
      if (b < (j == 1 ? lo : 0x80) || b > (j == 1 ? hi : 0xBF)) return false;
    }
    i += len;
  }
  return true;
}

// True when the line is the answer to the handshake (id 1) and was handed over.
bool offer_line(std::string_view line, ReplyChannel& channel) {
  // Parsing without exceptions turns malformed JSON into a discarded value, which fails the object
  // check below.
  auto message = nlohmann::json::parse(line.begin(), line.end(), nullptr, false);
  if (!message.is_object()) return false;
  auto id = message.find("id");
  // Replies with another id, or with a non-integer id, are skipped and the reader goes on to the
  // next line.
  if (id == message.end() || !id->is_number_integer() || id->get<std::int64_t>() != 1) return false;
  std::lock_guard<std::mutex> lock(channel.mutex);
  channel.answer = std::move(message);
  return true;
}

// Reads the sidecar's output line by line until the handshake answer; ends without one at
// the end of the output, on a read error or on a line that is not UTF-8.
void read_self_test_replies(UniqueFd out, std::shared_ptr<ReplyChannel> channel) {
  // Holds the bytes after the last line feed until the rest of their line arrives.
  std::string pending;
  char buffer[8192];
  bool done = false;
  while (!done) {
    // The reader owns `out`, so the descriptor closes when this function returns.
    ssize_t got = ::read(out.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // The last line may lack its line feed.
      if (got == 0 && !pending.empty() && valid_utf8(pending)) offer_line(pending, *channel);
      break;
    }
    pending.append(buffer, static_cast<std::size_t>(got));
    std::size_t start = 0;
    // Each complete line is examined in turn until one is accepted or fails the UTF-8 check.
    for (std::size_t nl; !done && (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      std::string_view line = std::string_view(pending).substr(start, nl - start);
      if (!valid_utf8(line)) {
        done = true;
        break;
      }
      // After an accepted answer, `done` stops both loops, and later output is never read.
      done = offer_line(line, *channel);
    }
    // Drops only the consumed lines, so a partial line stays at the front of `pending`.
    pending.erase(0, start);
  }
  {
    // Marking the channel closed lets the waiter stop early instead of sleeping out the full limit
    // when the sidecar ends without answering.
    std::lock_guard<std::mutex> lock(channel->mutex);
    channel->closed = true;
  }
  channel->changed.notify_all();
}

std::expected<SelfTestOutcome, std::string> run(const SelfTestOptions& options) {
  // The injected functions let tests replace the executable path and the secret source.
  auto exe = options.current_exe ? options.current_exe() : current_executable();
  if (!exe) return std::unexpected("current_exe: " + exe.error());
  if (!exe->has_parent_path() || exe->parent_path() == *exe)
    return std::unexpected("the executable has no folder");
  std::filesystem::path sidecar_path = exe->parent_path() / "tidewarden";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(sidecar_path, ec)) {
    return std::unexpected("no sidecar next to the executable (" + sidecar_path.filename().string() + ")");
  }

  const auto started_at = std::chrono::steady_clock::now();
  SpawnRequest request;
  request.program = sidecar_path;
  request.args = {"serve", "--stdio"};
  request.discard_stderr = true;
  auto child = spawn_with_pipes(request);
  if (!child) return std::unexpected("sidecar did not start: " + child.error());

  auto secret = options.draw_secret ? options.draw_secret() : new_session_secret();
  // Returning here drops the child's pipe ends, leaving no reader and no kill.
  if (!secret) return std::unexpected(secret.error());  // the pipes close; the sidecar ends on its own

  nlohmann::json hello = {
      {"id", 1},
      {"jsonrpc", "2.0"},
      {"method", "session.hello"},
      {"params",
       {{"client", {{"name", "tidewarden-desktop-self-test"}, {"version", TIDEWARDEN_VERSION}}},
        {"secret", to_lower_hex(*secret)}}},
  };
  std::string text = hello.dump() + "\n";

  auto channel = std::make_shared<ReplyChannel>();
  // The channel is shared so that it outlives this call if the detached reader is still running.
  std::thread(read_self_test_replies, std::move(child->stdout_fd), channel).detach();

  if (options.before_write) options.before_write(child->pid);
  auto written = write_all(child->stdin_fd.get(), text);

  std::optional<nlohmann::json> answer;
  {
    std::unique_lock<std::mutex> lock(channel->mutex);
    // Wakes on an answer, on the reader closing, or when `answer_limit` passes.
    channel->changed.wait_for(lock, options.answer_limit, [&] { return channel->answer || channel->closed; });
    answer = channel->answer;
  }

  // Closing stdin, killing and reaping happen on every path after the wait, so the sidecar neither
  // outlives the test nor stays a zombie.
  child->stdin_fd.reset();
  ::kill(child->pid, SIGKILL);
  while (::waitpid(child->pid, nullptr, 0) < 0 && errno == EINTR) {
  }

  // A failed write is only reported after the child is reaped.
  if (!written) return std::unexpected("sidecar stdin: " + written.error());
  if (!answer) {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(options.answer_limit).count();
    return std::unexpected("no answer to session.hello within " + std::to_string(seconds) + " s");
  }
  if (auto error = answer->find("error"); error != answer->end()) {
    return std::unexpected("session.hello failed: " +
                           error->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  // Gives `result` something to bind to when the reply has no "result"; its lookups then find
  // nothing.
  static const nlohmann::json kNoResult = nullptr;
  auto result_it = answer->find("result");
  const nlohmann::json& result = result_it != answer->end() ? *result_it : kNoResult;
  std::string protocol;
  if (result.is_object()) {
    if (auto p = result.find("protocol"); p != result.end() && p->is_string())
      protocol = p->get<std::string>();
  }
  // A missing or non-string protocol leaves `protocol` empty, and the message then shows ''.
  if (protocol != kSidecarProtocol) return std::unexpected("unsupported sidecar protocol '" + protocol + "'");
  auto methods = result.find("methods");
  if (methods == result.end() || !methods->is_array() || methods->empty()) {
    return std::unexpected("the sidecar announced no methods");
  }

  nlohmann::json sidecar_version = nullptr;
  if (auto server = result.find("server"); server != result.end() && server->is_object()) {
    if (auto v = server->find("version"); v != server->end()) sidecar_version = *v;
  }
  auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_at);
  nlohmann::json report = {
      {"app", TIDEWARDEN_VERSION},
      {"arch", "x86_64"},
      {"methods", methods->size()},
      {"ms", ms.count()},
      {"ok", true},
      {"os", "linux"},
      {"protocol", protocol},
      {"sidecar", sidecar_version},
  };
  return SelfTestOutcome{0, report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

}  // namespace

SelfTestOptions default_self_test_options() {
  SelfTestOptions options;
  options.current_exe = current_executable;
  options.draw_secret = new_session_secret;
  return options;
}

SelfTestOutcome self_test(const SelfTestOptions& options) {
  auto outcome = run(options);
  // Every failure becomes status 1 with its message as the text.
  if (!outcome) return SelfTestOutcome{1, outcome.error()};
  return *outcome;
}

int run_self_test() {
  SelfTestOutcome outcome = self_test(default_self_test_options());
  if (outcome.status == 0) {
    std::fputs((outcome.text + "\n").c_str(), stdout);
  } else {
    std::fputs(("self-test failed: " + outcome.text + "\n").c_str(), stderr);
  }
  return outcome.status;
}

}  // namespace tw
