// Starting child programs with pipes, and the small pieces around it: owned file
// descriptors, the program's own location, and pipe writes that never raise SIGPIPE.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace tw {

// A file descriptor that is closed when its owner goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// The path of the running executable, or the system's error text.
std::expected<std::filesystem::path, std::string> current_executable();

struct SpawnRequest {
  std::filesystem::path program;
  std::vector<std::string> args;  // after the program name
  // Set (or replace) these variables in the child's copy of this process's environment.
  std::vector<std::pair<std::string, std::string>> env;
  bool own_process_group = false;
  bool discard_stderr = false;  // /dev/null instead of a pipe
  // Standard input from /dev/null instead of a pipe (no stdin_fd then).
  bool null_stdin = false;
  // Look a program name without "/" up in PATH, as a shell would.
  bool search_path = false;
  // The child's working folder; empty: this process's.
  std::filesystem::path cwd;
};

struct SpawnedChild {
  pid_t pid = -1;
  UniqueFd stdin_fd;   // our writing end
  UniqueFd stdout_fd;  // our reading end
  UniqueFd stderr_fd;  // our reading end; empty when discarded
};

// Starts the program with pipes for its standard streams. The child gets default signal
// handling and an empty signal mask whatever this process uses. Fails with the system's
// error text (exec failures included).
std::expected<SpawnedChild, std::string> spawn_with_pipes(const SpawnRequest& request);

// Writes all bytes, retrying interrupted and short writes. A closed reading end is an
// EPIPE error, never a SIGPIPE to the process. Fails with the system's error text.
std::expected<void, std::string> write_all(int fd, std::string_view bytes);

// write_all for a regular file, which cannot raise SIGPIPE: without the three signal-mask
// system calls around every write, which cost a streamed download more than the write.
std::expected<void, std::string> write_file_all(int fd, std::string_view bytes);

}  // namespace tw
