/*
 * Starts child programs through posix_spawn with their standard streams wired to pipes or
 * /dev/null, and writes to descriptors in full. spawn_with_pipes builds the pipes, the file
 * actions, the signal attributes, and the argv and environment arrays. After a successful spawn it
 * hands the parent-side pipe ends to the caller in a SpawnedChild, while the child-side ends close
 * when the local Pipe objects are destroyed. UniqueFd owns each descriptor and closes it on reset
 * or destruction. write_all masks SIGPIPE around the shared write loop; write_file_all calls that
 * loop directly.
 */
#include "core/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace tw {

// Self-assignment is skipped because reset would otherwise close the very descriptor it is handed.
// Otherwise the old descriptor is closed before the new one is taken.
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) reset(std::exchange(other.fd_, -1));
  return *this;
}

// Negative descriptors are not closed, so resetting an empty UniqueFd does nothing. Errors from
// close are ignored.
void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

std::expected<std::filesystem::path, std::string> current_executable() {
  std::error_code ec;
  // Reads the Linux /proc link to the running binary, so this fails where /proc is not available.
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(ec.message());
  return path;
}

namespace {

struct Pipe {
  UniqueFd read, write;
};

std::expected<Pipe, std::string> make_pipe() {
  int fds[2];
  // Both ends are close-on-exec from creation, leaving no moment in which another thread's spawn
  // could inherit them.
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// The child's environment: ours with the requested variables set.
std::vector<std::string> child_environment(const SpawnRequest& request) {
  std::vector<std::string> out;
  // Keeps each entry of this process's environment whose name is not in request.env, then appends
  // the requested pairs. A variable given in both places therefore appears once, with the
  // requested value. An entry without '=' uses its whole text as the name.
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& [key, value] : request.env) replaced = replaced || key == name;
    if (!replaced) out.emplace_back(entry);
  }
  for (const auto& [key, value] : request.env) out.push_back(key + "=" + value);
  return out;
}

// posix_spawn's C objects, destroyed on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  // The init results are not checked. Both objects are destroyed on every return path of
  // spawn_with_pipes.
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

}  // namespace

std::expected<SpawnedChild, std::string> spawn_with_pipes(const SpawnRequest& request) {
  // With null_stdin the Pipe stays empty (both ends -1), so the child's stdin_fd ends up empty.
  // Each early return closes the pipes already made, through UniqueFd.
  std::expected<Pipe, std::string> in = Pipe{};
  if (!request.null_stdin) in = make_pipe();
  if (!in) return std::unexpected(in.error());
  auto out = make_pipe();
  if (!out) return std::unexpected(out.error());
  Pipe err;
  if (!request.discard_stderr) {
    auto made = make_pipe();
    if (!made) return std::unexpected(made.error());
    err = std::move(*made);
  }

  SpawnSetup setup;
  // dup2 onto 0, 1 and 2 clears close-on-exec there; every other pipe end closes at exec.
  if (request.null_stdin) posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  else posix_spawn_file_actions_adddup2(&setup.actions, in->read.get(), 0);
  posix_spawn_file_actions_adddup2(&setup.actions, out->write.get(), 1);
  if (request.discard_stderr) {
    posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&setup.actions, err.write.get(), 2);
  }

  // Descriptors this process opened without close-on-exec (by a library, say) stay out of
  // the child all the same.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  // An empty cwd adds no chdir action, so the child starts in this process's working folder.
  std::string cwd = request.cwd.string();
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&setup.actions, cwd.c_str());

  // An empty mask, plus SIGPIPE reset to default, gives the child clean signal state. Signals with
  // handlers are reset to default by exec itself.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  sigset_t empty, defaults;
  sigemptyset(&empty);
  posix_spawnattr_setsigmask(&setup.attr, &empty);
  // This process ignores SIGPIPE, and ignored signals survive exec.
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  // Process group 0 makes the child the leader of a new group whose id is its own pid, so the
  // group can be signalled apart from this process.
  if (request.own_process_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&setup.attr, 0);
  }
  posix_spawnattr_setflags(&setup.attr, flags);

  // argv[0] is the program path as given. args is copied so that non-const char pointers can be
  // taken, and all these buffers live until the spawn call returns.
  std::string program = request.program.string();
  std::vector<char*> argv;
  argv.push_back(program.data());
  std::vector<std::string> args = request.args;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = child_environment(request);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  // posix_spawnp searches PATH for names without a slash, while posix_spawn uses the path as it
  // is. Both return an error code rather than setting errno, which is why strerror takes rc.
  int rc = request.search_path
               ? ::posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), envp.data())
               : ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), envp.data());
  if (rc != 0) return std::unexpected(std::string(std::strerror(rc)));

  // Only the parent's ends are kept. in->read, out->write and err.write close when the Pipe locals
  // are destroyed at return, so the parent holds no copy of the child's ends, and reading stdout
  // reaches end of file once the child's copies close.
  SpawnedChild child;
  child.pid = pid;
  child.stdin_fd = std::move(in->write);
  child.stdout_fd = std::move(out->read);
  child.stderr_fd = std::move(err.read);
  return child;
}

namespace {

// Writes until done or failed; the errno of the failure, else 0.
int write_loop(int fd, std::string_view bytes) {
  // A short write advances the view and loops, EINTR retries the same bytes, and any other error
  // stops with its errno. Empty input returns 0 without a system call.
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
  // Block SIGPIPE for this thread while writing, and take back one we caused, so that
  // a closed pipe shows up as EPIPE whatever the process's signal disposition is.
  sigset_t pipe_set, old_set, pending;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  // Whether SIGPIPE was already pending is read before blocking. A pending signal from elsewhere
  // is therefore left alone and delivered when the old mask returns.
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);

  const int error = write_loop(fd, bytes);

  // After EPIPE, a zero-timeout sigtimedwait takes the SIGPIPE this write raised for the thread,
  // retrying only on EINTR. Without it, the signal would be delivered as soon as the mask is
  // restored.
  if (error == EPIPE && !was_pending) {
    const timespec zero{0, 0};
    while (::sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  // The old mask is restored on success and on failure alike.
  pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
  if (error != 0) return std::unexpected(std::string(std::strerror(error)));
  return {};
}

// The same loop without the mask changes; on a pipe whose reader has closed, this can raise
// SIGPIPE.
std::expected<void, std::string> write_file_all(int fd, std::string_view bytes) {
  if (int error = write_loop(fd, bytes); error != 0) return std::unexpected(std::string(std::strerror(error)));
  return {};
}

}  // namespace tw
