/*
 * Runs git as a child with no input, draining its output and error pipes together. It parses
 * `status --porcelain -z` into path and one-letter status pairs. A snapshot is the repository's
 * top folder plus the changes under the app folder. Changes can be turned into JSON, or filtered
 * down to the ones a diff can take.
 */
#include "ai_fix/git.h"

#include "ai_fix/finding.h"
#include "core/text.h"
#include "core/child_process.h"
#include "core/str_cat.h"
#include "core/utf8.h"

#include <array>
#include <cerrno>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tw {

namespace {

// Reads both outputs together until both end, so a child that fills one pipe while we wait
// on the other can never stall.
void read_both(int out_fd, int err_fd, std::string& out, std::string& err, std::size_t max_out) {
  std::array<pollfd, 2> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
  std::array<std::string*, 2> sinks{&out, &err};
  // git's error output is short; keep at most a megabyte of it whatever happens.
  const std::array<std::size_t, 2> limits{max_out, std::size_t{1} << 20};
  char buffer[65536];
  int open = 2;
  while (open > 0) {
    // No timeout: only pipe activity or a signal wakes it. Any other poll failure returns with
    // what has been read so far; the caller still waits for the child.
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // A finished pipe has its fd set to -1, which poll ignores, so only live pipes are watched.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fds[i].fd = -1;
        --open;
        continue;
      }
      std::string& sink = *sinks[i];
      // Past the limit, bytes are still read but dropped, so the child never blocks on a full pipe
      // and can run to its end.
      const std::size_t room = limits[i] > sink.size() ? limits[i] - sink.size() : 0;
      sink.append(buffer, std::min<std::size_t>(room, static_cast<std::size_t>(n)));
    }
  }
}

}  // namespace

std::expected<std::string, std::string> run_git(const std::filesystem::path& folder,
                                                const std::vector<std::string>& args, std::size_t max_output) {
  SpawnRequest request;
  request.program = "git";
  request.search_path = true;
  request.args = args;
  request.cwd = folder;
  request.null_stdin = true;
  auto child = spawn_with_pipes(request);
  if (!child) return std::unexpected("git: " + child.error());

  std::string out, err;
  read_both(child->stdout_fd.get(), child->stderr_fd.get(), out, err, max_output);
  int status = 0;
  // Reaps the child, retrying when a signal interrupts the wait.
  while (::waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Death by a signal or a nonzero exit both count as failure. Example: args starting "status"
  // give "git status: " followed by the trimmed error text.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    const std::string first = args.empty() ? std::string() : args.front();
    return std::unexpected(str_cat("git ", first, ": ", trim_white_space(lossy_utf8(err))));
  }
  return lossy_utf8(out);
}

std::vector<GitChange> parse_porcelain_z(std::string_view output) {
  std::vector<GitChange> changes;
  bool skip_next = false;
  std::size_t start = 0;
  // Using `<=` lets the piece after the last NUL be examined. It is empty there, and the size
  // check drops it.
  while (start <= output.size()) {
    std::size_t end = output.find('\0', start);
    if (end == std::string_view::npos) end = output.size();
    std::string_view piece = output.substr(start, end - start);
    start = end + 1;
    if (skip_next) {
      skip_next = false;
      continue;
    }
    // An entry needs two status characters, a space and at least one path character.
    if (piece.size() < 4) continue;
    std::string_view xy = piece.substr(0, 2);
    GitChange change;
    change.path = std::string(piece.substr(3));
    if (xy == "??") {
      change.status = "??";
    } else {
      // The index column wins unless it is a space, then the work-tree column: " M a" gives "M",
      // "A  b" gives "A".
      change.status = std::string(1, xy[0] != ' ' ? xy[0] : xy[1]);
    }
    // A move or copy is followed by its former path as a separate piece, which the next pass
    // skips.
    if (xy[0] == 'R' || xy[0] == 'C') skip_next = true;
    changes.push_back(std::move(change));
  }
  return changes;
}

std::expected<GitSnapshot, std::string> git_snapshot(const std::filesystem::path& folder) {
  auto top = run_git(folder, {"rev-parse", "--show-toplevel"});
  // Any failure of rev-parse is reported as the folder not being in a repository.
  if (!top) return std::unexpected("the app folder is not in a git repository: Undo needs git");
  GitSnapshot snapshot;
  snapshot.root = std::string(trim_white_space(*top));
  // The "--" and "." limit the listing to the app folder, untracked files included one by one.
  auto status = run_git(folder, {"status", "--porcelain", "-z", "--untracked-files=all", "--", "."});
  if (!status) return std::unexpected(status.error());
  snapshot.changes = parse_porcelain_z(*status);
  return snapshot;
}

nlohmann::ordered_json changes_to_json(const std::vector<GitChange>& changes) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& c : changes) out.push_back({{"path", c.path}, {"status", c.status}});
  return out;
}

bool is_diffable_change(const GitChange& change) {
  return change.status != "??" && is_safe_relative_path(change.path);
}

}  // namespace tw
