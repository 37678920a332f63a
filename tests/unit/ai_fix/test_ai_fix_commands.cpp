// `ai_fix_info` and `ai_fix_run` without windows: the order of their checks, the folder's
// git state, and that a refused call starts nothing.
#include "commands/ai_fix.h"

#include "ai_fix/ai_fix_support.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

using test::FakeAgent;
using test::Repo;
using test::write_text;

AiFinding finding() {
  AiFinding f;
  f.rule = "rule-1";
  f.guideline = "2.3";
  f.store = "play";
  f.title = "A title";
  f.fix = "The fix";
  f.skill = "skill-1";
  f.evidence = {{"a.txt", 1, "one"}};
  return f;
}

struct Fixture {
  Repo repo;
  test::ScratchFolder outside{"tw-outside"};
  Guarded<Workspace> workspace;
  Fixture() {
    auto held = workspace.lock();
    (*held)->projects.push_back(Project{"00000000000000aa", repo.app().string(), "Game", {}, {}, "2026-01-01T00:00:00Z"});
    (*held)->projects.push_back(Project{"00000000000000bb", outside.path().string(), "Loose", {}, {}, "2026-01-01T00:00:00Z"});
  }
};

std::string message_of(const CommandResult& r) {
  return r ? std::string() : r.error().message;
}

// Before any FakeAgent exists the answer still succeeds, with claude false, so a missing agent is
// reported rather than turned into an error for info.
TEST(AiFixInfo, AnswersThePromptTheAgentAndTheGitState) {
  Fixture fx;
  // Project ...aa is the app folder inside the fixture's git repository, so git is true and
  // nothing is dirty yet.
  auto info = ai_fix_info_body(fx.workspace, "00000000000000aa", finding());
  ASSERT_TRUE(info) << message_of(info);
  EXPECT_EQ((*info)["claude"], false);
  EXPECT_EQ((*info)["prompt"], *build_ai_fix_prompt(finding()));
  EXPECT_EQ((*info)["git"], true);
  EXPECT_EQ((*info)["gitError"], nullptr);
  // A clean folder gives an empty dirty list that dumps as [] rather than null.
  EXPECT_EQ((*info)["dirty"].dump(), "[]");

  // Once FakeAgent is built over the repository's scratch area, the same call reports claude as
  // true.
  FakeAgent agent(fx.repo.scratch());
  write_text(fx.repo.app() / "x.txt", "x");
  info = ai_fix_info_body(fx.workspace, "00000000000000aa", finding());
  ASSERT_TRUE(info);
  EXPECT_EQ((*info)["claude"], true);
  EXPECT_EQ((*info)["dirty"].dump(), R"([{"path":"app/x.txt","status":"??"}])");

  // For the folder outside git, info still succeeds: git is false and the reason goes in gitError,
  // while the prompt is built as before.
  auto loose = ai_fix_info_body(fx.workspace, "00000000000000bb", finding());
  ASSERT_TRUE(loose);
  EXPECT_EQ((*loose)["git"], false);
  EXPECT_EQ((*loose)["gitError"], "the app folder is not in a git repository: Undo needs git");
  EXPECT_EQ((*loose)["dirty"].dump(), "[]");
  EXPECT_EQ((*loose)["prompt"], *build_ai_fix_prompt(finding()));

  AiFinding bad = finding();
  bad.store = "x";
  // The store is checked before the project lookup, so an unknown project id with a bad store
  // reports bad store.
  EXPECT_EQ(message_of(ai_fix_info_body(fx.workspace, "nope", bad)), "bad store");
  EXPECT_EQ(message_of(ai_fix_info_body(fx.workspace, "nope", finding())), "unknown project");
  // An id of another shape is simply not found, so it also reports unknown project.
  EXPECT_EQ(message_of(ai_fix_info_body(fx.workspace, "store:ios:1", finding())), "unknown project");
}

TEST(AiFixRun, ChecksInOrderAndStartsNothingWhenRefused) {
  Fixture fx;
  AiFinding bad_store = finding();
  bad_store.store = "x";
  std::vector<std::string> lines;
  // Collects each emitted line so the test can prove that nothing was streamed.
  auto emit = [&](const std::string&, const std::string& line) { lines.push_back(line); };
  struct Case {
    std::string job;
    AiFinding finding;
    std::string project;
    std::string message;
  } cases[] = {
      {"", bad_store, "nope", "bad job id"},
      {std::string(65, 'j'), bad_store, "nope", "bad job id"},
      {"job/1", finding(), "00000000000000aa", "bad job id"},
      {"job-1", bad_store, "nope", "bad store"},
      {"job-1", finding(), "nope", "unknown project"},
      {"job-1", finding(), "00000000000000aa", "Claude Code (claude) was not found on PATH"},
  };
  // Each case passes one more check than the one before it: job id (empty, 65 characters, or with
  // a slash even when the finding and project are good), then store, then project, then the agent
  // on PATH. No FakeAgent exists yet, so the last case stops at the agent check.
  for (const auto& c : cases) EXPECT_EQ(message_of(ai_fix_run_body(fx.workspace, c.project, c.finding, c.job, emit)), c.message);

  // With the agent present, the loose project fails on git with the same text that info puts in
  // gitError.
  FakeAgent agent(fx.repo.scratch());
  EXPECT_EQ(message_of(ai_fix_run_body(fx.workspace, "00000000000000bb", finding(), "job-1", emit)),
            "the app folder is not in a git repository: Undo needs git");
  write_text(fx.repo.app() / "a.txt", "dirty");
  // A modified tracked file makes the run refuse, but the refusal is a successful result holding
  // refused and the dirty list, not an error.
  auto refused = ai_fix_run_body(fx.workspace, "00000000000000aa", finding(), "job-1", emit);
  ASSERT_TRUE(refused) << message_of(refused);
  EXPECT_EQ(refused->dump(), R"({"refused":"dirty","dirty":[{"path":"app/a.txt","status":"M"}]})");
  // A refusal starts no agent and emits no line.
  EXPECT_FALSE(agent.started());
  EXPECT_TRUE(lines.empty());
}

TEST(AiFixRun, RunsTheAgentWithThePrompt) {
  Fixture fx;
  FakeAgent agent(fx.repo.scratch());
  // The scenario has the agent write a.txt and then print one result event. Only that event's
  // result text should reach emit.
  agent.scenario({{{"write", {{"path", "a.txt"}, {"text", "fixed\n"}}}}, {{"out", R"({"type":"result","result":"Fixed."})"}}});
  std::vector<std::string> lines;
  auto result = ai_fix_run_body(fx.workspace, "00000000000000aa", finding(), "job-2",
                                [&](const std::string&, const std::string& line) { lines.push_back(line); });
  ASSERT_TRUE(result) << message_of(result);
  // The prompt is passed as the agent's second argument, byte-identical to build_ai_fix_prompt's
  // output.
  EXPECT_EQ(agent.record()["args"][1], *build_ai_fix_prompt(finding()));
  EXPECT_EQ((*result)["changes"].dump(), R"([{"path":"app/a.txt","status":"M"}])");
  EXPECT_EQ(lines, std::vector<std::string>{"Fixed."});
  // The run is kept under job-2, so undo by that id restores app/a.txt and lists it.
  auto undone = ai_fix_undo_body("job-2");
  ASSERT_TRUE(undone) << message_of(undone);
  EXPECT_EQ(undone->dump(), R"(["app/a.txt"])");
}

}  // namespace
}  // namespace tw
