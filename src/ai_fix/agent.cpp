#include "ai_fix/agent.h"

#include "ai_fix/agent_output.h"
#include "ai_fix/finding.h"
#include "ai_fix/git.h"
#include "ai_fix/jobs.h"
#include "ai_fix/runs.h"
#include "core/text.h"
#include "core/str_cat.h"
#include "core/utf8.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tw {

namespace {

using Clock = std::chrono::steady_clock;
using OJson = nlohmann::ordered_json;

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

// A folder's pieces without empty ones, so "/usr/local/bin/" and "/usr//local/bin" are
// the same folder as "/usr/local/bin".
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  if (!path.empty() && path.front() == '/') out.push_back("/");
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (i > start) out.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

std::string join(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  return folder.back() == '/' ? str_cat(folder, name) : str_cat(folder, "/", name);
}

std::vector<std::string> split(std::string_view text, char at) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == at) {
      out.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

const OJson* member(const OJson& value, const char* name) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(name);
  return it == value.end() ? nullptr : &*it;
}

std::string string_member(const OJson& value, const char* name, std::string fallback = {}) {
  const OJson* m = member(value, name);
  return m && m->is_string() ? m->get<std::string>() : fallback;
}

// ---- The registry entry of one run -----------------------------------------------------

// Holds the run's entry in AiFixJobs from before anything starts to the run's end, and
// removes only its own entry, never a later run's.
class JobEntry {
 public:
  JobEntry(std::string job, std::shared_ptr<std::atomic<bool>> cancel) : job_(std::move(job)), cancel_(std::move(cancel)) {}
  JobEntry(const JobEntry&) = delete;
  JobEntry& operator=(const JobEntry&) = delete;
  ~JobEntry() {
    if (!held_) return;
    if (auto jobs = lock_ai_fix_jobs()) {
      auto it = (**jobs).find(job_);
      if (it != (**jobs).end() && it->second.cancel == cancel_) (**jobs).erase(it);
    }
  }

  // False when a run with this id is going on.
  bool reserve() {
    auto jobs = lock_ai_fix_jobs();
    if (!jobs) return true;  // no registry: the run goes on, it just cannot be stopped from outside
    if ((**jobs).contains(job_)) return false;
    (**jobs).emplace(job_, AiFixJob{0, cancel_, {}});
    held_ = true;
    return true;
  }

  // False when another run works in the same repository.
  bool claim_root(const std::string& root) {
    auto jobs = lock_ai_fix_jobs();
    if (!jobs || !held_) return true;
    for (auto& [id, job] : **jobs) {
      if (job.cancel != cancel_ && job.root == root) return false;
    }
    (**jobs)[job_].root = root;
    return true;
  }

  void set_pid(std::int32_t pid) {
    if (!held_) return;
    if (auto jobs = lock_ai_fix_jobs()) {
      auto it = (**jobs).find(job_);
      if (it != (**jobs).end() && it->second.cancel == cancel_) it->second.pid = pid;
    }
  }

 private:
  std::string job_;
  std::shared_ptr<std::atomic<bool>> cancel_;
  bool held_ = false;
};

// ---- The diff --------------------------------------------------------------------------

// Up to `max` bytes of a file as text; the empty text when it cannot be read or is not
// UTF-8 (a sequence cut by the limit at the very end does not count against it).
std::string read_text_prefix(const std::filesystem::path& file, std::size_t max) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::string text(max, '\0');
  in.read(text.data(), static_cast<std::streamsize>(max));
  if (in.bad()) return {};
  text.resize(static_cast<std::size_t>(in.gcount()));
  const bool cut = text.size() == max && in.peek() != std::char_traits<char>::eof();
  if (is_valid_utf8(text)) return text;
  if (cut) {
    for (std::size_t drop = 1; drop <= 3 && drop < text.size(); ++drop) {
      if (is_valid_utf8(std::string_view(text).substr(0, text.size() - drop))) return text;
    }
  }
  return {};
}

std::string build_diff(const std::string& root, const std::vector<GitChange>& changes, std::size_t max) {
  // A few bytes beyond the limit show whether the character at the cut is complete.
  const std::size_t keep = max + 8;
  std::vector<std::string> args{"diff", "--no-color", "HEAD", "--"};
  for (const auto& c : changes) {
    if (is_diffable_change(c)) args.push_back(c.path);
  }
  std::string diff;
  if (args.size() > 4) diff = run_git(root, args, keep).value_or(std::string());
  for (const auto& c : changes) {
    if (c.status != "??" || !is_safe_relative_path(c.path)) continue;
    if (diff.size() > keep) break;  // everything further is cut anyway
    // A link that leads out of the repository is not read: its body is empty, like an
    // unreadable file's.
    auto file = resolve_inside(root, c.path);
    std::string text = file ? read_text_prefix(*file, keep - diff.size() + 8) : std::string();
    std::string body = "+";
    for (char ch : text) {
      body.push_back(ch);
      if (ch == '\n') body.push_back('+');
    }
    diff += str_cat("--- /dev/null\n+++ b/", c.path, "\n", body, "\n");
  }
  return cut_diff(std::move(diff), max);
}

// ---- Waiting for the agent -------------------------------------------------------------

struct Ended {
  std::optional<int> code;  // none when a signal ended it
};

// Whether the agent has ended, without reaping it: its process and group id stay reserved
// until waitpid, so signalling the group can never reach a stranger.
std::optional<Ended> has_ended(pid_t pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return errno == ECHILD ? std::optional<Ended>(Ended{}) : std::nullopt;
  }
  if (info.si_pid != pid) return std::nullopt;
  if (info.si_code == CLD_EXITED) return Ended{info.si_status & 0xFF};
  return Ended{};
}

// Waits up to `limit` for the agent to end (used once its output is over, so the passes
// do not spin).
void wait_for_exit(pid_t pid, int pidfd, std::chrono::milliseconds limit) {
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(limit.count()));
  } else {
    // No process descriptors on this kernel: pace the passes instead.
    (void)pid;
    struct timespec ts{static_cast<time_t>(limit.count() / 1000), static_cast<long>((limit.count() % 1000) * 1000000)};
    ::nanosleep(&ts, nullptr);
  }
}

}  // namespace

std::optional<std::string> home_dir() {
  if (auto home = env_text("HOME")) return home;
  return env_text("USERPROFILE");
}

std::vector<std::string> agent_search_path(const std::optional<std::string>& path,
                                           const std::optional<std::string>& home) {
  std::vector<std::string> out;
  if (path) out = split(*path, ':');
  auto add = [&](std::string folder) {
    auto wanted = components(folder);
    for (const auto& existing : out) {
      if (components(existing) == wanted) return;
    }
    out.push_back(std::move(folder));
  };
  if (home) {
    for (const char* sub : {".claude/local", ".local/bin", ".npm-global/bin", ".bun/bin", ".volta/bin"}) add(join(*home, sub));
  }
  add("/opt/homebrew/bin");
  add("/usr/local/bin");
  return out;
}

std::optional<std::string> find_file_in_dir(const std::string& folder, const std::vector<std::string>& names) {
  for (const auto& name : names) {
    std::string full = join(folder, name);
    struct stat st {};
    if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return full;
  }
  return std::nullopt;
}

std::optional<std::string> find_claude() {
  for (const auto& folder : agent_search_path(env_text("PATH"), home_dir())) {
    if (auto found = find_file_in_dir(folder, {"claude"})) return found;
  }
  return std::nullopt;
}

std::optional<std::string> summarize_stream_line(std::string_view line) {
  OJson value = OJson::parse(line, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  const std::string type = string_member(value, "type");
  if (type == "result") return sanitize_line(string_member(value, "result", "done"), 400);
  if (type != "assistant") return std::nullopt;
  const OJson* message = member(value, "message");
  const OJson* content = message ? member(*message, "content") : nullptr;
  if (!content || !content->is_array()) return std::nullopt;
  std::string joined;
  for (const auto& item : *content) {
    const std::string kind = string_member(item, "type");
    std::string piece;
    if (kind == "tool_use") {
      std::string target;
      if (const OJson* input = member(item, "input")) {
        for (const char* name : {"file_path", "pattern", "path"}) {
          const OJson* m = member(*input, name);
          if (m && m->is_string()) {
            target = m->get<std::string>();
            break;
          }
        }
      }
      piece = sanitize_line(str_cat(string_member(item, "name", "tool"), " ", target), 200);
    } else if (kind == "text") {
      std::string text = string_member(item, "text");
      piece = sanitize_line(std::string_view(text).substr(0, text.find('\n')), 200);
    }
    if (piece.empty()) continue;
    if (!joined.empty()) joined += " \xC2\xB7 ";
    joined += piece;
  }
  if (joined.empty()) return std::nullopt;
  return joined;
}

std::string cut_diff(std::string diff, std::size_t max) {
  if (diff.size() <= max) return diff;
  std::size_t cut = max;
  while (cut > 0 && (static_cast<unsigned char>(diff[cut]) & 0xC0) == 0x80) --cut;
  diff.resize(cut);
  diff += "\n... (cut)";
  return diff;
}

std::expected<nlohmann::ordered_json, std::string> run_ai_fix_job(const AiFixRunInput& input, const AiFixLimits& limits) {
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  JobEntry entry(input.job, cancel);
  if (!entry.reserve()) return std::unexpected("this AI fix is already running");
  auto emit = [&](const std::string& line) {
    if (input.emit) input.emit(input.job, line);
  };

  auto before = git_snapshot(input.folder);
  if (!before) return std::unexpected(before.error());
  if (!entry.claim_root(before->root)) return std::unexpected("an AI fix is already running in this app folder");
  if (!before->changes.empty()) {
    OJson refusal = OJson::object();
    refusal["refused"] = "dirty";
    refusal["dirty"] = changes_to_json(before->changes);
    return refusal;
  }

  const std::string name = std::filesystem::path(input.agent).filename().string();
  if (input.agent.empty() || input.agent.front() != '/' ||
      (name != "claude" && name != "claude.exe" && name != "claude.cmd")) {
    return std::unexpected("not the claude binary");
  }

  SpawnRequest request;
  request.program = input.agent;
  request.args = {"-p", input.prompt, "--output-format", "stream-json", "--verbose", "--permission-mode", "acceptEdits",
                  "--allowedTools", "Read,Edit,Write,Grep,Glob", "--disallowedTools",
                  "Bash,WebFetch,WebSearch,Task,Agent,NotebookEdit,KillShell,BashOutput"};
  const auto search = agent_search_path(env_text("PATH"), home_dir());
  bool joinable = true;
  std::string path_value;
  for (const auto& folder : search) {
    if (folder.find(':') != std::string::npos) joinable = false;
    path_value += (path_value.empty() ? "" : ":") + folder;
  }
  if (joinable) request.env.emplace_back("PATH", path_value);
  request.cwd = input.folder;
  request.null_stdin = true;
  request.own_process_group = true;
  auto child = spawn_with_pipes(request);
  if (!child) return std::unexpected("could not start: " + child.error());
  const pid_t pid = child->pid;
  entry.set_pid(pid);

  auto channel = std::make_shared<LineChannel>();
  auto stop_out = std::make_shared<std::atomic<bool>>(false);
  auto stop_err = std::make_shared<std::atomic<bool>>(false);
  auto err_text = std::make_shared<std::promise<std::string>>();
  std::future<std::string> err_future = err_text->get_future();
  std::thread out_reader, err_reader;
  try {
    out_reader = std::thread(read_agent_stdout, std::move(child->stdout_fd), channel, stop_out);
    err_reader = std::thread([fd = std::move(child->stderr_fd), stop_err, err_text]() mutable {
      err_text->set_value(read_agent_stderr(std::move(fd), stop_err));
    });
  } catch (const std::system_error& e) {
    // Without its readers the agent could block on a full pipe for ever: stop it now.
    stop_out->store(true);
    stop_err->store(true);
    if (out_reader.joinable()) out_reader.join();
    entry.set_pid(0);
    kill_process_group(pid, limits.kill_pause);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(str_cat("could not start: ", e.what()));
  }
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));

  const auto start = Clock::now();
  auto last_activity = start;
  bool timed_out = false;
  std::string result_summary;
  std::deque<std::string> raw;  // only the last four are ever used
  auto keep_raw = [&](std::string line) {
    raw.push_back(std::move(line));
    if (raw.size() > 4) raw.pop_front();
  };
  auto handle_line = [&](const std::string& line) {
    if (auto summary = summarize_stream_line(line)) {
      if (line.find("\"type\":\"result\"") != std::string::npos) result_summary = *summary;
      emit(*summary);
      return;
    }
    std::string_view trimmed = trim_white_space(line);
    if (!trimmed.empty() && trimmed.front() != '{') {
      std::string shown = sanitize_line(line, 300);
      emit(shown);
      keep_raw(std::move(shown));
    }
  };

  Ended ended;
  for (;;) {
    std::optional<std::string> line;
    if (channel->finished()) wait_for_exit(pid, pidfd, limits.pass);
    else line = channel->recv_line_timeout(limits.pass);
    if (line) {
      last_activity = Clock::now();
      handle_line(*line);
    }
    if (cancel->load()) kill_process_group(pid, limits.kill_pause);
    const auto now = Clock::now();
    if (!timed_out && now - start > limits.total) {
      emit(str_cat("timed out after ", std::chrono::duration_cast<std::chrono::seconds>(limits.total).count(),
                   " s: stopping it"));
      kill_process_group(pid, limits.kill_pause);
      ::kill(pid, SIGKILL);
      timed_out = true;
    }
    if (Clock::now() - last_activity >= limits.quiet) {
      emit(str_cat("still working (", std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count(),
                   " s)"));
      last_activity = Clock::now();
    }
    if (auto done = has_ended(pid)) {
      ended = *done;
      break;
    }
  }

  // The agent has ended but is not reaped yet. What it left running in its group (a child
  // holding its outputs, say) is stopped before the group id is given back.
  entry.set_pid(0);
  kill_process_group(pid, limits.kill_pause);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (pidfd >= 0) ::close(pidfd);

  // What the agent printed just before it ended is read to the end of its output, like the
  // lines before: its last words are often the only explanation (say, a plain "not logged
  // in"). A process that escaped the group and holds the output ends the drain at its limit.
  const auto drain_end = Clock::now() + limits.drain_max;
  while (Clock::now() < drain_end && !channel->finished()) {
    if (auto line = channel->recv_line_timeout(limits.drain)) handle_line(*line);
  }
  channel->close_receiver();
  stop_out->store(true);
  out_reader.detach();
  if (err_future.wait_for(limits.stderr_join) != std::future_status::ready) stop_err->store(true);
  err_reader.join();
  std::string err = err_future.get();

  std::string summary = result_summary;
  if (summary.empty()) {
    for (const auto& piece : split(err, '\n')) {
      std::string cleaned = sanitize_line(piece, 300);
      if (!cleaned.empty()) keep_raw(std::move(cleaned));
    }
    for (const auto& r : raw) summary += (summary.empty() ? "" : "\n") + r;
  }

  OJson outcome = OJson::object();
  outcome["code"] = ended.code ? OJson(*ended.code) : OJson(nullptr);
  outcome["timed_out"] = timed_out;
  outcome["cancelled"] = cancel->load();
  outcome["summary"] = summary;

  auto after = git_snapshot(input.folder);
  if (!after) return std::unexpected(after.error());
  std::string diff = build_diff(before->root, after->changes, 200000);

  AiFixRun run{before->root, after->changes, record_left_state(before->root, after->changes)};
  store_ai_fix_run(input.job, std::move(run));

  OJson result = OJson::object();
  result["runId"] = input.job;
  result["outcome"] = std::move(outcome);
  result["changes"] = changes_to_json(after->changes);
  result["diff"] = std::move(diff);
  return result;
}

}  // namespace tw
