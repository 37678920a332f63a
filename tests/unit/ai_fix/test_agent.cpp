// The agent run against the fake agent on a real repository: the call, progress lines,
// outcome, diff, the stored run, time limit, cancel, lingering children and the registry.
#include "ai_fix/agent.h"
#include "ai_fix/jobs.h"
#include "ai_fix/runs.h"
#include "core/str_cat.h"

#include "ai_fix/ai_fix_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace tw {
namespace {

using nlohmann::json;
using test::FakeAgent;
using test::read_text;
using test::Repo;
using test::write_text;
using namespace std::chrono_literals;

// Limits for tests: no time limit or silence line unless a test asks for one.
AiFixLimits test_limits() {
  // Both the total limit and the silence limit are an hour, so neither fires unless a test lowers
  // it; kill_pause is kept at 50 ms.
  AiFixLimits l;
  l.total = 1h;
  l.quiet = 1h;
  l.kill_pause = 50ms;
  // Only a process that escaped the agent's group meets these; tests that want it say so.
  l.drain_max = 1h;
  l.stderr_join = 1h;
  return l;
}

// Progress lines arrive from the run while a test may be reading them, so both sides take the
// mutex.
struct Lines {
  std::mutex mutex;
  std::vector<std::string> lines;
  std::function<void(const std::string&)> on_line;
  std::vector<std::string> all() {
    std::lock_guard lock(mutex);
    return lines;
  }
};

// Runs the job with the prompt "the prompt" and checks that every progress line names this job id.
// on_line is called after the lock is released, so a hook may call all() or start threads without
// a deadlock.
std::expected<nlohmann::ordered_json, std::string> run(const Repo& repo, const FakeAgent& agent, const std::string& job,
                                                       Lines& lines, const AiFixLimits& limits = test_limits()) {
  AiFixRunInput input{repo.app(), agent.path(), "the prompt", job,
                      [&lines, job](const std::string& j, const std::string& line) {
                        EXPECT_EQ(j, job);
                        {
                          std::lock_guard lock(lines.mutex);
                          lines.lines.push_back(line);
                        }
                        if (lines.on_line) lines.on_line(line);
                      }};
  return run_ai_fix_job(input, limits);
}

// A process that runs (a zombie waiting for a parent that never reaps does not count).
bool alive(pid_t pid) {
  // The command name in /proc/<pid>/stat is in parentheses and may itself hold ')', so the last
  // ')' is found and the state letter two characters later is read. Text without a ')' counts as
  // not running.
  std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
  auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Whether any running process is in the process group.
bool group_alive(int group) {
  // Only numeric /proc entries are processes. After the last ')' come state, parent pid and group,
  // e.g. "123 (sh) S 1 123 ..." gives state S and group 123.
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = read_text(entry.path() / "stat");
    auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string state;
    long ppid = 0, pgrp = 0;
    rest >> state >> ppid >> pgrp;
    if (pgrp == group && state != "Z") return true;
  }
  return false;
}

TEST(AgentSearchPath, AppendsTheUsualFoldersOnce) {
  // The given PATH is kept as it is, with its empty and repeated entries. The home folders and the
  // two system folders are then added, except "/usr/local/bin", which the trailing-slash form
  // already covers.
  EXPECT_EQ(agent_search_path("/usr/bin::/usr/bin:/usr/local/bin/", "/h"),
            (std::vector<std::string>{"/usr/bin", "", "/usr/bin", "/usr/local/bin/", "/h/.claude/local", "/h/.local/bin",
                                      "/h/.npm-global/bin", "/h/.bun/bin", "/h/.volta/bin", "/opt/homebrew/bin"}));
  // "/h//.local/bin" matches "/h/.local/bin", so that one is not added again, and the home "/h/"
  // is joined without a doubled slash.
  EXPECT_EQ(agent_search_path("/h//.local/bin", "/h/"),
            (std::vector<std::string>{"/h//.local/bin", "/h/.claude/local", "/h/.npm-global/bin", "/h/.bun/bin",
                                      "/h/.volta/bin", "/opt/homebrew/bin", "/usr/local/bin"}));
  // Without PATH and HOME only the two system folders remain.
  EXPECT_EQ(agent_search_path(std::nullopt, std::nullopt), (std::vector<std::string>{"/opt/homebrew/bin", "/usr/local/bin"}));
}

TEST(FindClaude, FindsARegularFileAlongThePath) {
  test::ScratchFolder dir("tw-find");
  // A folder named claude is passed over; only a regular file counts.
  std::filesystem::create_directories(dir / "bin" / "claude");  // a folder is no agent
  write_text(dir / "other" / "claude", "");
  EXPECT_EQ(find_file_in_dir((dir / "bin").string(), {"claude"}), std::nullopt);
  EXPECT_EQ(find_file_in_dir((dir / "other").string(), {"claude"}), (dir / "other" / "claude").string());

  std::string path = std::getenv("PATH");
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", (dir / "home").c_str(), 1);
  ::setenv("PATH", ((dir / "bin").string() + ":" + (dir / "other").string()).c_str(), 1);
  // PATH is searched in order, so the folder in "bin" is skipped and the file in "other" is found.
  EXPECT_EQ(find_claude(), (dir / "other" / "claude").string());
  write_text(dir / "home" / ".local" / "bin" / "claude", "");
  ::setenv("PATH", (dir / "none").c_str(), 1);
  // When no PATH folder has it, the home folders are searched, and ~/.local/bin/claude is found.
  EXPECT_EQ(find_claude(), (dir / "home" / ".local" / "bin" / "claude").string());
  ::setenv("PATH", path.c_str(), 1);
  ::setenv("HOME", home.c_str(), 1);
}

TEST(SummarizeStreamLine, ReadsResultAndAssistantLines) {
  struct Case {
    std::string line;
    std::optional<std::string> summary;
  } cases[] = {
      {R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":"Edit","input":{"file_path":"a/b.txt"}}]}})", "Edit a/b.txt"},
      {R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":"Grep","input":{"pattern":"x"}}]}})", "Grep x"},
      {R"({"type":"assistant","message":{"content":[{"type":"text","text":"Done.\nmore"},{"type":"tool_use","name":"Read","input":{"file_path":"c.txt"}}]}})",
       "Done. \xC2\xB7 Read c.txt"},
      {R"({"type":"assistant","message":{"content":[{"type":"tool_use","input":{}}]}})", "tool"},
      {R"({"type":"assistant","message":{"content":[{"type":"image"},{"type":"text","text":"  "}]}})", std::nullopt},
      {R"({"type":"assistant","message":{"content":"text"}})", std::nullopt},
      {R"({"type":"result","result":"Fixed the plist key."})", "Fixed the plist key."},
      {R"({"type":"result","result":5})", "done"},
      {R"({"type":"result"})", "done"},
      {R"({"type":"system","subtype":"init"})", std::nullopt},
      {R"({"type":"user"})", std::nullopt},
      {"{oops", std::nullopt},
      {"plain text", std::nullopt},
      {"[1,2]", std::nullopt},
  };
  // A tool use gives its name and then file_path or pattern, a missing name gives "tool", and text
  // gives its first line; parts are joined by a separator. A result gives its text, or "done" when
  // that is missing or not a string. Every other type, unparsable text and non-object JSON give
  // nothing.
  for (const auto& c : cases) EXPECT_EQ(summarize_stream_line(c.line), c.summary) << c.line;
  std::string long_result = json{{"type", "result"}, {"result", std::string(500, 'r')}}.dump();
  // A result longer than 400 characters is cut to 400 and "..." is added.
  EXPECT_EQ(summarize_stream_line(long_result), std::string(400, 'r') + "...");
}

TEST(CutDiff, CutsOnACharacterBoundary) {
  EXPECT_EQ(cut_diff("short"), "short");
  std::string ascii(250000, 'a');
  // At most 200000 bytes are kept, followed by "\n... (cut)"; a diff of exactly 200000 bytes gets
  // no marker (last case).
  EXPECT_EQ(cut_diff(ascii), std::string(200000, 'a') + "\n... (cut)");
  std::string spanning = std::string(199999, 'a') + "\xC3\xA9" + "bbb";  // é takes bytes 199999-200000
  EXPECT_EQ(cut_diff(spanning), std::string(199999, 'a') + "\n... (cut)");
  EXPECT_EQ(cut_diff(std::string(200000, 'a')), std::string(200000, 'a'));
}

TEST(AgentRun, ADirtyFolderIsRefusedWithoutStartingTheAgent) {
  Repo repo;
  FakeAgent agent(repo.scratch());
  write_text(repo.app() / "a.txt", "uncommitted\n");
  Lines lines;
  auto result = run(repo, agent, "dirty-1", lines);
  ASSERT_TRUE(result) << result.error();
  // A modified tracked file is reported by its path from the repository root, with git's status
  // letter.
  EXPECT_EQ(result->dump(), R"({"refused":"dirty","dirty":[{"path":"app/a.txt","status":"M"}]})");
  EXPECT_FALSE(agent.started());
  EXPECT_TRUE(lines.all().empty());
  // A refused run stores nothing to undo.
  EXPECT_FALSE(take_ai_fix_run("dirty-1"));
}

TEST(AgentRun, RefusesAPathThatIsNotTheAgent) {
  Repo repo;
  FakeAgent agent(repo.scratch());
  Lines lines;
  // A relative path, another binary, a longer name and an empty text are each refused before
  // anything is started.
  for (std::string bad : {"bin/claude", "/usr/bin/python3", "/x/claude-code", ""}) {
    AiFixRunInput input{repo.app(), bad, "p", "bad-agent", {}};
    auto result = run_ai_fix_job(input, test_limits());
    ASSERT_FALSE(result) << bad;
    EXPECT_EQ(result.error(), "not the claude binary");
  }
  // This path passes the name check, so the failure comes from starting it and carries the
  // system's reason.
  AiFixRunInput missing{repo.app(), (repo.scratch() / "nothing" / "claude").string(), "p", "bad-agent", {}};
  auto result = run_ai_fix_job(missing, test_limits());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "could not start: No such file or directory");
}

TEST(AgentRun, RunsTheAgentAndReportsItsChangesAndDiff) {
  Repo repo;
  FakeAgent agent(repo.scratch());
  agent.scenario({
      {{"out", R"({"type":"system","subtype":"init"})"}},
      {{"out", R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":"Edit","input":{"file_path":"a.txt"}}]}})"}},
      {{"out", "{oops"}},
      {{"out", "  a plain line\twith a tab  "}},
      {{"out", R"({"type":"user"})"}},
      {{"write", {{"path", "a.txt"}, {"text", "one\nTWO\n"}}}},
      {{"write", {{"path", "new/n.txt"}, {"text", "a\nb\n"}}}},
      {{"write", {{"path", "empty.txt"}, {"text", ""}}}},
      {{"err", "some error output"}},
      {{"out", R"({"type":"result","result":"Changed a.txt."})"}},
  });
  Lines lines;
  auto result = run(repo, agent, "run-1", lines);
  ASSERT_TRUE(result) << result.error();

  json call = agent.record();
  // The agent may only read, edit, write and search files; shell, web and sub-agent tools are
  // refused.
  EXPECT_EQ(call["args"], json({"-p", "the prompt", "--output-format", "stream-json", "--verbose", "--permission-mode",
                                "acceptEdits", "--allowedTools", "Read,Edit,Write,Grep,Glob", "--disallowedTools",
                                "Bash,WebFetch,WebSearch,Task,Agent,NotebookEdit,KillShell,BashOutput"}));
  EXPECT_EQ(call["cwd"], repo.app().string());
  std::string search;
  // The agent's PATH is agent_search_path of the test's PATH and HOME, joined with ':'.
  for (const auto& f : agent_search_path(std::getenv("PATH"), std::getenv("HOME"))) search += (search.empty() ? "" : ":") + f;
  EXPECT_EQ(call["path"], search);
  // The agent leads a process group of its own, apart from the test's, so the run can signal all
  // its processes at once.
  EXPECT_EQ(call["pgid"], call["pid"]);
  EXPECT_NE(call["pgid"].get<int>(), ::getpgrp());
  EXPECT_EQ(call["stdin"], "");

  // The system and user lines and the unparsable "{oops" give no line. The plain line is trimmed,
  // with its tab turned into a space, and the error output is not shown.
  EXPECT_EQ(lines.all(), (std::vector<std::string>{"Edit a.txt", "a plain line with a tab", "Changed a.txt."}));
  const auto& r = *result;
  EXPECT_EQ(r["runId"], "run-1");
  EXPECT_EQ(r["outcome"].dump(), R"({"code":0,"timed_out":false,"cancelled":false,"summary":"Changed a.txt."})");
  EXPECT_EQ(r["changes"].dump(),
            R"([{"path":"app/a.txt","status":"M"},{"path":"app/empty.txt","status":"??"},{"path":"app/new/n.txt","status":"??"}])");
  std::string diff = r["diff"];
  EXPECT_NE(diff.find("--- a/app/a.txt\n+++ b/app/a.txt\n"), std::string::npos) << diff;
  EXPECT_NE(diff.find("-two\n+TWO\n"), std::string::npos) << diff;
  // A new file is shown line by line with "+", including the empty piece after its last newline,
  // so an empty file shows a single "+".
  EXPECT_NE(diff.find("--- /dev/null\n+++ b/app/empty.txt\n+\n"), std::string::npos) << diff;
  EXPECT_TRUE(diff.ends_with("--- /dev/null\n+++ b/app/new/n.txt\n+a\n+b\n+\n")) << diff;

  // The run is kept for undo, which puts the folder back as it was.
  auto stored = take_ai_fix_run("run-1");
  ASSERT_TRUE(stored);
  // The stored run keeps the repository root, not the app folder.
  EXPECT_EQ(stored->root, repo.root().string());
  auto undone = undo_ai_fix_job(*stored);
  ASSERT_TRUE(undone) << undone.error().message;
  EXPECT_EQ(read_text(repo.app() / "a.txt"), "one\ntwo\n");
  EXPECT_TRUE(git_snapshot(repo.app())->changes.empty());
}

TEST(AgentRun, LinksThatLeadOutOfTheRepositoryAreNeitherReadNorFollowed) {
  Repo repo;
  test::ScratchFolder outside("tw-outside");
  write_text(outside / "secret.txt", "outside the repository\n");
  FakeAgent agent(repo.scratch());
  // One link leads out by an absolute path, one by climbing with "..", and one stays inside.
  agent.scenario({
      {{"link", {{"path", "out.txt"}, {"target", (outside / "secret.txt").string()}}}},
      {{"link", {{"path", "up.txt"}, {"target", "../../../" + outside.path().filename().string() + "/secret.txt"}}}},
      {{"link", {{"path", "in.txt"}, {"target", "a.txt"}}}},
      {{"out", R"({"type":"result","result":"Linked."})"}},
  });
  Lines lines;
  auto result = run(repo, agent, "links-1", lines);
  ASSERT_TRUE(result) << result.error();
  std::string diff = (*result)["diff"];
  // The outside contents never appear; both outside links are shown as empty new files, while the
  // inside link shows a.txt's lines.
  EXPECT_EQ(diff.find("outside the repository"), std::string::npos) << diff;
  EXPECT_NE(diff.find("+++ b/app/out.txt\n+\n"), std::string::npos) << diff;
  EXPECT_NE(diff.find("+++ b/app/up.txt\n+\n"), std::string::npos) << diff;
  EXPECT_NE(diff.find("+++ b/app/in.txt\n+one\n+two\n+\n"), std::string::npos) << diff;  // inside: read

  // The outside file changing after the run is no change of the run's: undo goes ahead and
  // takes the links themselves away, the file they led to untouched.
  write_text(outside / "secret.txt", "edited outside\n");
  auto stored = take_ai_fix_run("links-1");
  ASSERT_TRUE(stored);
  auto undone = undo_ai_fix_job(*stored);
  ASSERT_TRUE(undone) << undone.error().message;
  // symlink_status looks at the link itself, so a removed link still counts as gone even when its
  // target exists.
  for (const char* name : {"out.txt", "up.txt", "in.txt"})
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(repo.app() / name))) << name;
  EXPECT_EQ(read_text(outside / "secret.txt"), "edited outside\n");
  EXPECT_EQ(read_text(repo.app() / "a.txt"), "one\ntwo\n");
  EXPECT_TRUE(git_snapshot(repo.app())->changes.empty());
}

TEST(AgentRun, SummaryFallsBackToTheLastPlainAndErrorLines) {
  Repo repo;
  FakeAgent agent(repo.scratch());
  // The agent exits with code 1 after one plain line, and that line becomes the summary.
  agent.scenario({{{"out", "Error: not logged in"}}}, 1);
  Lines lines;
  auto result = run(repo, agent, "plain-1", lines);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(lines.all(), std::vector<std::string>{"Error: not logged in"});
  EXPECT_EQ((*result)["outcome"].dump(), R"({"code":1,"timed_out":false,"cancelled":false,"summary":"Error: not logged in"})");
  EXPECT_EQ((*result)["changes"].dump(), "[]");
  EXPECT_EQ((*result)["diff"], "");

  // The summary is the last plain line ("p2"), followed by the error lines with blank ones left
  // out.
  agent.scenario({{{"out", "p1"}}, {{"out", "p2"}}, {{"err", "e1\n\ne2\ne3"}}}, 3);
  auto mixed = run(repo, agent, "plain-2", lines);
  ASSERT_TRUE(mixed) << mixed.error();
  EXPECT_EQ((*mixed)["outcome"]["summary"], "p2\ne1\ne2\ne3");

  // Output after a line that is not UTF-8 is not read.
  agent.scenario({{{"out", "before"}}, {{"out_hex", "ff0a"}}, {{"out", "after"}}});
  // The hex step writes bytes that are not UTF-8; reading stops there, so "after" never arrives.
  Lines more;
  auto cut = run(repo, agent, "plain-3", more);
  ASSERT_TRUE(cut) << cut.error();
  EXPECT_EQ(more.all(), std::vector<std::string>{"before"});
}

TEST(AgentRun, TimeLimitStopsTheWholeGroup) {
  Repo repo;
  // The limit must fall while the agent sleeps, after its child started and its line came.
  // On a busy machine the agent may not get that far in time: the run is tried again with a
  // longer limit until it does, so what is checked never depends on the machine's speed.
  FakeAgent agent(repo.scratch());
  // The limit doubles on each try, 300 ms, 600 ms and so on, and the loop fails once it reaches 60
  // s without seeing "working".
  for (auto total = 300ms;; total *= 2) {
    // The agent ignores termination, starts a child that holds its outputs, prints "working" and
    // sleeps forever.
    agent.scenario({{{"ignore_term", true}}, {{"child", "hold"}}, {{"out", "working"}}, {{"sleep_forever", true}}});
    AiFixLimits limits = test_limits();
    limits.total = total;
    Lines lines;
    auto result = run(repo, agent, "slow-" + std::to_string(total.count()), lines, limits);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ((*result)["outcome"]["timed_out"], true);
    // A run stopped by the limit has no exit code.
    EXPECT_EQ((*result)["outcome"]["code"], nullptr);
    auto all = lines.all();
    if (std::find(all.begin(), all.end(), "working") == all.end()) {
      ASSERT_LT(total, 60s) << "the agent never got to its sleep";
      continue;
    }
    // The limit is written in whole seconds, so 300 ms gives "timed out after 0 s: stopping it".
    const auto stop = str_cat("timed out after ", std::chrono::duration_cast<std::chrono::seconds>(total).count(),
                              " s: stopping it");
    EXPECT_EQ(std::count(all.begin(), all.end(), stop), 1);
    // The group id is the one the fake agent recorded for itself.
    const int group = agent.record()["pgid"];
    EXPECT_FALSE(group_alive(group));  // no process of the agent's group is left
    break;
  }
}

TEST(AgentRun, SilenceGivesStillWorkingLines) {
  Repo repo;
  FakeAgent agent(repo.scratch());
  const auto go = agent.marker("go");
  agent.scenario({{{"wait_file", go.string()}}});
  AiFixLimits limits = test_limits();
  limits.quiet = 100ms;
  Lines lines;
  int seen = 0;
  // With a 100 ms silence limit, "still working (N s)" lines appear; after the second one the
  // marker is written so the agent can end.
  lines.on_line = [&](const std::string& line) {
    if (line.starts_with("still working (") && ++seen == 2) write_text(go, "");
  };
  auto result = run(repo, agent, "quiet-1", lines, limits);
  ASSERT_TRUE(result) << result.error();
  auto all = lines.all();
  ASSERT_GE(all.size(), 2u);
  // The agent prints nothing of its own, so every line must be a silence line.
  for (const auto& line : all) EXPECT_TRUE(line.starts_with("still working (") && line.ends_with(" s)")) << line;
}

TEST(AgentRun, CancelStopsTheAgentAndIsReported) {
  Repo repo;
  FakeAgent agent(repo.scratch());
  agent.scenario({{{"ignore_term", true}}, {{"out", "ready"}}, {{"sleep_forever", true}}});
  Lines lines;
  std::thread canceller;
  // Cancelling from another thread lets the run go on reading while it is stopped.
  lines.on_line = [&](const std::string& line) {
    if (line == "ready") canceller = std::thread([] { EXPECT_TRUE(cancel_ai_fix_job("cancel-1")); });
  };
  auto result = run(repo, agent, "cancel-1", lines);
  // Joined before any assertion, so the thread is never left unjoined.
  canceller.join();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["outcome"]["cancelled"], true);
  EXPECT_EQ((*result)["outcome"]["code"], nullptr);
  EXPECT_FALSE(cancel_ai_fix_job("cancel-1"));  // the run removed its entry
  EXPECT_FALSE(group_alive(agent.record()["pgid"].get<int>()));
}

TEST(AgentRun, AChildLeftHoldingTheOutputsDoesNotHangTheRun) {
  Repo repo;
  // In both modes the run ends with the agent's result, and the child is no longer running
  // afterwards.
  for (const char* mode : {"hold", "print"}) {
    FakeAgent agent(repo.scratch());
    agent.scenario({{{"child", mode}}, {{"out", R"({"type":"result","result":"ok"})"}}});
    Lines lines;
    auto result = run(repo, agent, std::string("child-") + mode, lines);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ((*result)["outcome"]["code"], 0);
    EXPECT_EQ((*result)["outcome"]["summary"], "ok");
    const pid_t child = std::stoi(read_text(agent.marker("child.pid")));
    EXPECT_FALSE(alive(child)) << mode;
    std::filesystem::remove(agent.marker("child.pid"));
    // The pid file and the link are removed so that the next FakeAgent can create the link again.
    std::filesystem::remove(repo.scratch() / "bin" / "claude");
  }
}

TEST(AgentRun, AChildThatEscapedTheGroupCannotHoldTheRunOpen) {
  Repo repo;
  FakeAgent agent(repo.scratch());
  agent.scenario({{{"child", "escape"}}, {{"out", R"({"type":"result","result":"ok"})"}}});
  AiFixLimits limits = test_limits();
  // A child outside the group cannot be stopped with it, so these two 200 ms limits bound how long
  // the run waits on the outputs that child still holds.
  limits.drain_max = 200ms;
  limits.stderr_join = 200ms;
  Lines lines;
  auto result = run(repo, agent, "escape-1", lines, limits);
  // The test kills the escaped child itself before asserting, so no process is left even when an
  // assertion fails.
  const pid_t child = std::stoi(read_text(agent.marker("child.pid")));
  ::kill(child, SIGKILL);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["outcome"]["code"], 0);
}

TEST(AgentRun, ARunningJobIdAndARunningRepositoryAreRefused) {
  Repo repo;
  FakeAgent agent(repo.scratch());
  const auto go = agent.marker("go");
  agent.scenario({{{"out", "started"}}, {{"wait_file", go.string()}}});
  Lines lines;
  std::promise<void> started;
  lines.on_line = [&](const std::string& line) {
    if (line == "started") started.set_value();
  };
  std::expected<nlohmann::ordered_json, std::string> first;
  std::thread runner([&] { first = run(repo, agent, "same-id", lines); });
  // Waits until the first run has started and is waiting on the marker.
  started.get_future().wait();

  Lines other;
  auto reused = run(repo, agent, "same-id", other);
  ASSERT_FALSE(reused);
  // The same job id is refused while it runs, and so is another id in the same repository.
  EXPECT_EQ(reused.error(), "this AI fix is already running");
  auto same_root = run(repo, agent, "other-id", other);
  ASSERT_FALSE(same_root);
  EXPECT_EQ(same_root.error(), "an AI fix is already running in this app folder");

  // The first run is still reachable by its id, and ends normally once released.
  write_text(go, "");
  // Releasing the marker lets the first run end normally; afterwards its id is no longer
  // registered.
  runner.join();
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ((*first)["outcome"]["code"], 0);
  EXPECT_FALSE(cancel_ai_fix_job("same-id"));
}

TEST(AgentRun, EndlessOutputAndAHugeNewFileStayBounded) {
  Repo repo;
  FakeAgent agent(repo.scratch());
  agent.scenario({{{"spam", 20000}}, {{"write", {{"path", "big.txt"}, {"text", std::string(300000, 'x')}}}}});
  Lines lines;
  auto result = run(repo, agent, "big-1", lines);
  ASSERT_TRUE(result) << result.error();
  auto all = lines.all();
  // Each of the 20000 plain lines arrives, in order.
  ASSERT_EQ(all.size(), 20000u);
  for (std::size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], "plain line " + std::to_string(i));
  std::string diff = (*result)["diff"];
  // The diff of the 300000-byte file is cut to 200000 bytes plus the marker.
  EXPECT_EQ(diff.size(), 200000u + std::string("\n... (cut)").size());
  EXPECT_TRUE(diff.starts_with("--- /dev/null\n+++ b/app/big.txt\n+xxx"));
  EXPECT_TRUE(diff.ends_with("x\n... (cut)"));
}

TEST(AgentRun, AHugeLineIsCutAndShownShort) {
  Repo repo;
  FakeAgent agent(repo.scratch());
  // 3 << 20 gives a 3145728-byte line, which is shown as its first 300 characters and "..."; the
  // line after it is still read.
  agent.scenario({{{"out", std::string(3 << 20, 'y')}}, {{"out", "after"}}});
  Lines lines;
  auto result = run(repo, agent, "huge-1", lines);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(lines.all(), (std::vector<std::string>{std::string(300, 'y') + "...", "after"}));
}

TEST(StopAiFixAgents, StopsEveryRunningAgent) {
  Repo repo;
  test::Repo second;
  FakeAgent agent(repo.scratch());
  agent.scenario({{{"ignore_term", true}}, {{"out", "up"}}, {{"sleep_forever", true}}});
  std::atomic<int> up = 0;
  Lines a, b;
  // Both runs count "up", and the test waits until both agents are running before stopping them.
  a.on_line = b.on_line = [&](const std::string& line) {
    if (line == "up") up.fetch_add(1);
  };
  std::expected<nlohmann::ordered_json, std::string> ra, rb;
  std::thread ta([&] { ra = run(repo, agent, "exit-a", a); });
  std::thread tb([&] { rb = run(second, agent, "exit-b", b); });
  while (up.load() < 2) std::this_thread::sleep_for(5ms);
  // Stopping every running agent ends both runs as cancelled.
  stop_ai_fix_agents();
  ta.join();
  tb.join();
  ASSERT_TRUE(ra && rb);
  EXPECT_EQ((*ra)["outcome"]["cancelled"], true);
  EXPECT_EQ((*rb)["outcome"]["cancelled"], true);
}

}  // namespace
}  // namespace tw
