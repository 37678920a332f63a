// Runs a piece of a test as an ordinary user even when the tests run as root (as in CI), so
// file permissions bind it: the body runs in a forked child that, under root, first gives
// the folder to the unprivileged user "nobody" and then becomes that user.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <string>

namespace tw::test {

inline constexpr uid_t kNobody = 65534;

// What the body returned, or a text starting with "child failed" when the child could not
// drop its rights or did not end normally.
inline std::string run_unprivileged(const std::filesystem::path& folder, const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "child failed: pipe";
  const pid_t child = ::fork();
  if (child < 0) return "child failed: fork";
  if (child == 0) {
    ::close(fds[0]);
    std::string out;
    if (::geteuid() == 0) {
      std::error_code ignored;
      (void)::lchown(folder.c_str(), kNobody, kNobody);
      for (auto it = std::filesystem::recursive_directory_iterator(folder, ignored);
           it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        (void)::lchown(it->path().c_str(), kNobody, kNobody);
      }
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0 || ::geteuid() == 0)
        out = "child failed: could not drop root";
    }
    if (out.empty()) {
      try {
        out = body();
      } catch (const std::exception& e) {
        out = std::string("child failed: ") + e.what();
      }
    }
    for (std::size_t done = 0; done < out.size();) {
      const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string got;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    got.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed: status " + std::to_string(status);
  return got;
}

}  // namespace tw::test
