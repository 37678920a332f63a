// Runs the built stand-in tool as a child with pipes, for the tests that speak to it.
#pragma once

#include "core/hex.h"
#include "scratch_folder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace standin_test {

using nlohmann::json;

inline std::string standin_path() { return TW_BINARY_DIR "/tidewarden"; }

using TempDir = tw::test::ScratchFolder;

// The handshake secret the tests give the stand-in, and its hex form for session.hello.
inline const std::array<std::uint8_t, 32> secret = [] {
  std::array<std::uint8_t, 32> s{};
  for (int i = 0; i < 32; ++i) s[i] = static_cast<std::uint8_t>(11 + i);
  return s;
}();

inline std::string hex_of(std::span<const std::uint8_t> bytes) { return tw::to_lower_hex(bytes); }

// Throwaway store credentials in the form the host hands to the tool.
inline const json keys = {
    {"ASC_KEY_ID", "ABCDE12345"},
    {"ASC_ISSUER_ID", "6f1d2c3b-1111-2222-3333-444455556666"},
    {"ASC_P8", "-----BEGIN PRIVATE KEY-----\nMIGTAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBHkwdwIBAQQg\n-----END PRIVATE KEY-----"},
    {"PLAY_SERVICE_ACCOUNT",
     R"({"type":"service_account","client_email":"publisher@demo-studio.iam.gserviceaccount.com",)"
     R"("private_key":"-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBg\n-----END PRIVATE KEY-----\n"})"}};

class Child {
 public:
  // `env` entries NAME=value are added to a small clean environment (PATH, HOME in a
  // temporary folder), so the child never sees the developer's own home.
  explicit Child(std::vector<std::string> env = {}, std::vector<std::string> args = {"serve", "--stdio"}) {
    env.push_back("HOME=" + home_.path().string());
    env.push_back("PATH=/usr/bin:/bin");
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
      std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      std::vector<std::string> argv_text = {standin_path()};
      argv_text.insert(argv_text.end(), args.begin(), args.end());
      std::vector<char*> argv, envp;
      for (auto& a : argv_text) argv.push_back(a.data());
      for (auto& e : env) envp.push_back(e.data());
      argv.push_back(nullptr);
      envp.push_back(nullptr);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    stderr_ = err[0];
  }

  ~Child() {
    close_stdin();
    if (!exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(stdout_);
    ::close(stderr_);
  }

  void send_line(const std::string& line) {
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(stdin_, text.data() + done, text.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  void send(const json& message) { send_line(message.dump()); }
  void request(std::int64_t id, const std::string& method, const json& params = json::object()) {
    send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
  }
  void cancel(std::int64_t id) {
    send({{"jsonrpc", "2.0"}, {"method", "$/cancelRequest"}, {"params", {{"id", id}}}});
  }

  void close_stdin() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
  }

  // The next line of standard output, or nullopt at its end. The deadline only keeps a broken
  // tool from hanging the test run; nothing here measures speed.
  std::optional<std::string> read_line() {
    for (;;) {
      const auto end = out_buffer_.find('\n');
      if (end != std::string::npos) {
        std::string line = out_buffer_.substr(0, end);
        out_buffer_.erase(0, end + 1);
        return line;
      }
      if (!fill(stdout_, out_buffer_)) return std::nullopt;
    }
  }

  // The next line that is JSON, skipping anything else.
  std::optional<json> read_message() {
    while (auto line = read_line()) {
      json message = json::parse(*line, nullptr, false);
      if (!message.is_discarded()) return message;
    }
    return std::nullopt;
  }

  // Reads until the answer of `id`, keeping the progress notifications met on the way.
  json answer(std::int64_t id) {
    while (auto message = read_message()) {
      if (message->is_object() && message->value("method", "") == "progress") {
        progress.push_back(*message);
        continue;
      }
      if (message->is_object() && message->contains("id") && (*message)["id"] == id) return *message;
      others.push_back(*message);
    }
    return nullptr;
  }

  json call(std::int64_t id, const std::string& method, const json& params = json::object()) {
    request(id, method, params);
    return answer(id);
  }

  json hello(const std::string& secret_hex = std::string(64, 'a')) {
    return call(
        1, "session.hello",
        {{"client", {{"name", "tidewarden-desktop"}, {"version", "0.8.77"}}}, {"secret", secret_hex}});
  }

  // Exit status (or 128 + signal); waits for the child to end.
  int wait_exit() {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) break;
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      ::usleep(2000);
    }
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::string rest_of_stdout() {
    std::string all = out_buffer_;
    out_buffer_.clear();
    while (fill(stdout_, all)) {
    }
    return all;
  }
  std::string all_stderr() {
    std::string all;
    while (fill(stderr_, all)) {
    }
    return all;
  }

  std::vector<json> progress;
  std::vector<json> others;

 private:
  static bool fill(int fd, std::string& buffer) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, 120000);  // a ceiling for a broken tool, not a speed check
    if (ready <= 0) return false;
    char chunk[65536];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  TempDir home_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  int stderr_ = -1;
  bool exited_ = false;
  std::string out_buffer_;
};

}  // namespace standin_test
