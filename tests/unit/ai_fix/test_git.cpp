// The git runner, the snapshot of an app folder's changes, the run registry and undo, on
// real repositories.
#include "ai_fix/git.h"
#include "ai_fix/runs.h"
#include "commands/ai_fix.h"

#include "ai_fix/ai_fix_support.h"
#include "ordinary_user.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tw {
namespace {

using test::read_text;
using test::Repo;
using test::write_text;

TEST(GitSnapshot, OutsideARepositoryOrWithoutGit) {
  Repo repo;
  test::ScratchFolder outside("tw-no-repo");
  // A folder outside any repository gets the fixed message that Undo needs git.
  auto snap = git_snapshot(outside.path());
  ASSERT_FALSE(snap);
  EXPECT_EQ(snap.error(), "the app folder is not in a git repository: Undo needs git");

  // PATH is restored before any assertion, so a failing ASSERT cannot leave later tests without
  // git.
  std::string path = std::getenv("PATH");
  ::setenv("PATH", outside.path().c_str(), 1);  // a PATH without git
  auto without = git_snapshot(repo.app());
  auto run = run_git(repo.app(), {"status"});
  ::setenv("PATH", path.c_str(), 1);
  ASSERT_FALSE(without);
  // When git cannot start, the snapshot gives the same message as outside a repository, while
  // run_git reports the start failure itself.
  EXPECT_EQ(without.error(), "the app folder is not in a git repository: Undo needs git");
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error(), "git: No such file or directory");
}

TEST(GitSnapshot, ListsOnlyTheAppFolderWithRepositoryPaths) {
  Repo repo;
  auto clean = git_snapshot(repo.app());
  ASSERT_TRUE(clean) << clean.error();
  // root is the repository's top folder, not the app folder that was asked about.
  EXPECT_EQ(clean->root, repo.root().string());
  EXPECT_TRUE(clean->changes.empty());

  write_text(repo.app() / "a.txt", "changed\n");
  write_text(repo.app() / "src" / "n.ts", "new\n");
  // A change in a sibling of the app folder must not appear in the app folder's snapshot.
  write_text(repo.root() / "sibling" / "s.txt", "changed too\n");
  std::filesystem::remove(repo.app() / "gone.txt");
  auto snap = git_snapshot(repo.app());
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->changes, (std::vector<GitChange>{{"app/a.txt", "M"}, {"app/gone.txt", "D"}, {"app/src/n.ts", "??"}}));
  EXPECT_EQ(changes_to_json(snap->changes).dump(),
            R"([{"path":"app/a.txt","status":"M"},{"path":"app/gone.txt","status":"D"},{"path":"app/src/n.ts","status":"??"}])");
}

TEST(GitSnapshot, ParsesPorcelainZ) {
  // The length 55 keeps the embedded NUL bytes and ends the text right after the c2 entry. A
  // rename's second field (old.txt) is skipped rather than read as an entry, and two-letter codes
  // such as MM become one letter. The copy's source field is absent, yet c2 is still reported.
  std::string out = std::string(" M a.txt\0?? b/new.txt\0R  new.txt\0old.txt\0MM both\0C  c2\0c1\0", 55);
  EXPECT_EQ(parse_porcelain_z(out), (std::vector<GitChange>{
                                        {"a.txt", "M"}, {"b/new.txt", "??"}, {"new.txt", "R"}, {"both", "M"}, {"c2", "C"}}));
  EXPECT_TRUE(parse_porcelain_z("").empty());
}

TEST(GitRunner, ReportsTheFailingCommandWithItsErrorOutput) {
  Repo repo;
  // A failing command's error begins with "git" and the subcommand, followed by git's own error
  // output.
  auto bad = run_git(repo.app(), {"checkout", "HEAD", "--", "no-such-file"});
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("git checkout: error: pathspec")) << bad.error();
  // The third argument caps the output length: a log of full hashes comes back as exactly 10
  // characters.
  auto capped = run_git(repo.app(), {"log", "--format=%H"}, 10);
  ASSERT_TRUE(capped);
  EXPECT_EQ(capped->size(), 10u);
}

// Builds a run as if it had just finished. left records each changed path's current state, which
// undo later compares against to detect later edits.
AiFixRun finished_run(const Repo& repo, std::vector<GitChange> changes) {
  AiFixRun run{repo.root().string(), changes, {}};
  run.left = record_left_state(run.root, changes);
  return run;
}

TEST(AiFixUndo, RestoresExactlyTheRunsPathsInTheRepositoryRoot) {
  Repo repo;
  write_text(repo.app() / "a.txt", "agent edit\n");
  std::filesystem::remove(repo.app() / "gone.txt");
  write_text(repo.app() / "b" / "new.txt", "new\n");
  write_text(repo.root() / "sibling" / "s.txt", "the user's own edit\n");
  auto after = git_snapshot(repo.app());
  ASSERT_TRUE(after);
  // Paths that must never be touched ride along as a run could report them.
  auto changes = after->changes;
  changes.push_back({"../x", "??"});
  changes.push_back({"-f", "M"});
  ASSERT_TRUE(store_ai_fix_run("undo-1", finished_run(repo, changes)));

  auto undone = ai_fix_undo_body("undo-1");
  ASSERT_TRUE(undone) << undone.error().message;
  // Only the three real paths are listed: ../x and -f are passed over without failing the undo.
  EXPECT_EQ(undone->dump(), R"(["app/a.txt","app/gone.txt","app/b/new.txt"])");
  // Tracked files go back to their committed text, and the deleted file is recreated.
  EXPECT_EQ(read_text(repo.app() / "a.txt"), "one\ntwo\n");
  EXPECT_EQ(read_text(repo.app() / "gone.txt"), "soon gone\n");
  EXPECT_FALSE(std::filesystem::exists(repo.app() / "b" / "new.txt"));
  // The new file is removed but its folder b is left in place.
  EXPECT_TRUE(std::filesystem::is_directory(repo.app() / "b"));
  // The sibling edit was not in the run's list, so undo leaves it alone.
  EXPECT_EQ(read_text(repo.root() / "sibling" / "s.txt"), "the user's own edit\n");

  // A successful undo drops the run from the registry, so a second undo by the same id fails.
  auto again = ai_fix_undo_body("undo-1");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "no such AI fix run");
}

TEST(AiFixUndo, UntrackedOnlyNeedsNoGitAndPassesOverWhatIsGone) {
  Repo repo;
  write_text(repo.app() / "n1.txt", "1");
  write_text(repo.app() / "n2.txt", "2");
  AiFixRun run = finished_run(repo, {{"app/n1.txt", "??"}, {"app/n2.txt", "??"}});
  std::filesystem::remove(repo.app() / "n2.txt");  // the user deleted it after the run
  std::string path = std::getenv("PATH");
  ::setenv("PATH", "/nonexistent", 1);
  auto undone = undo_ai_fix_job(run);
  ::setenv("PATH", path.c_str(), 1);
  ASSERT_TRUE(undone) << undone.error().message;
  EXPECT_EQ(*undone, (std::vector<std::string>{"app/n1.txt", "app/n2.txt"}));
  EXPECT_FALSE(std::filesystem::exists(repo.app() / "n1.txt"));
}

TEST(AiFixUndo, RefusesWhenFilesChangedAfterTheRunAndKeepsTheRun) {
  Repo repo;
  write_text(repo.app() / "a.txt", "agent edit\n");
  write_text(repo.app() / "new.txt", "agent file\n");
  auto after = git_snapshot(repo.app());
  ASSERT_TRUE(after);
  ASSERT_TRUE(store_ai_fix_run("undo-2", finished_run(repo, after->changes)));

  write_text(repo.app() / "a.txt", "the user's later edit\n");
  write_text(repo.app() / "new.txt", "the user's text\n");
  auto refused = ai_fix_undo_body("undo-2");
  ASSERT_FALSE(refused);
  // Every path that differs from the recorded left state is named, and no file is touched.
  EXPECT_EQ(refused.error().message, "files changed after the AI fix run: app/a.txt, app/new.txt");
  EXPECT_EQ(read_text(repo.app() / "a.txt"), "the user's later edit\n");
  EXPECT_EQ(read_text(repo.app() / "new.txt"), "the user's text\n");

  // Once the files are as the run left them, Undo works on the same run.
  write_text(repo.app() / "a.txt", "agent edit\n");
  write_text(repo.app() / "new.txt", "agent file\n");
  // The refused run stayed stored, so the same id succeeds once the files match what the run left.
  auto undone = ai_fix_undo_body("undo-2");
  ASSERT_TRUE(undone) << undone.error().message;
  EXPECT_EQ(read_text(repo.app() / "a.txt"), "one\ntwo\n");
  EXPECT_FALSE(std::filesystem::exists(repo.app() / "new.txt"));
}

TEST(AiFixUndo, NeverRemovesAFileThroughALinkedFolder) {
  Repo repo;
  test::ScratchFolder outside("tw-outside");
  write_text(outside / "x.txt", "not the repository's\n");
  std::filesystem::create_directory_symlink(outside.path(), repo.app() / "out");
  AiFixRun run = finished_run(repo, {{"app/out/x.txt", "??"}});
  auto undone = undo_ai_fix_job(run);
  ASSERT_TRUE(undone) << undone.error().message;
  // The path through the out link is listed as undone, yet the file outside the repository keeps
  // its text.
  EXPECT_EQ(*undone, std::vector<std::string>{"app/out/x.txt"});
  EXPECT_EQ(read_text(outside / "x.txt"), "not the repository's\n");
}

TEST(AiFixUndo, AFailedCheckoutRemovesNothing) {
  Repo repo;
  write_text(repo.app() / "new.txt", "agent file\n");
  // A path git does not know makes the checkout fail.
  AiFixRun run = finished_run(repo, {{"app/never-existed.txt", "M"}, {"app/new.txt", "??"}});
  // The checkout of tracked paths happens first. Its failure stops the undo before the untracked
  // new.txt is removed.
  auto undone = undo_ai_fix_job(run);
  ASSERT_FALSE(undone);
  EXPECT_TRUE(undone.error().message.starts_with("git checkout: ")) << undone.error().message;
  EXPECT_TRUE(std::filesystem::exists(repo.app() / "new.txt"));
}

TEST(AiFixUndo, ReadOnlyFilesAndFoldersInTheRepository) {
  // Root ignores permission bits, so the refusals below could not happen.
  TW_SKIP_AS_ROOT();
  const struct {
    const char* name;
    // What the agent did after `ro.txt` (committed read-only) was in the repository.
    void (*agent)(const Repo&);
    // The run's change list; empty: git's list after the agent (git cannot list what sits in
    // a folder it may not read, so those cases give the list the run had).
    std::vector<GitChange> changes;
    std::string outcome;  // the undone paths, or the error
  } cases[] = {
      {"read-only file edited, read-only file added",
       [](const Repo& repo) {
         ::chmod((repo.app() / "ro.txt").c_str(), 0644);
         write_text(repo.app() / "ro.txt", "agent edit\n");
         ::chmod((repo.app() / "ro.txt").c_str(), 0444);
         write_text(repo.app() / "new-ro.txt", "agent file\n");
         ::chmod((repo.app() / "new-ro.txt").c_str(), 0444);
       },
       {},
       R"(["app/ro.txt","app/new-ro.txt"])"},
      {"file added in a folder made read-only",
       [](const Repo& repo) {
         write_text(repo.app() / "locked" / "made.txt", "agent file\n");
         ::chmod((repo.app() / "locked").c_str(), 0555);
       },
       {{"app/locked/made.txt", "??"}},
       "app/locked/made.txt: Permission denied"},
      {"file added in a folder made unsearchable",
       [](const Repo& repo) {
         write_text(repo.app() / "hidden" / "made.txt", "agent file\n");
         ::chmod((repo.app() / "hidden").c_str(), 0600);
       },
       {{"app/hidden/made.txt", "??"}},
       "app/hidden/made.txt: Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Repo repo;
    write_text(repo.app() / "ro.txt", "committed\n");
    ::chmod((repo.app() / "ro.txt").c_str(), 0444);
    // Commits ro.txt with its read-only mode, so the checkout must restore a file it may not
    // write.
    ASSERT_EQ(repo.git("add -A && git -c user.name=t -c user.email=t@t commit -q -m ro"), 0);
    c.agent(repo);
    std::vector<GitChange> changes = c.changes;
    if (changes.empty()) {
      auto after = git_snapshot(repo.app());
      ASSERT_TRUE(after) << after.error();
      changes = after->changes;
    }
    const AiFixRun run = finished_run(repo, changes);
    const auto undone = undo_ai_fix_job(run);
    // Success is compared as the JSON list of undone paths, failure as the error message.
    EXPECT_EQ(undone ? nlohmann::json(*undone).dump() : undone.error().message, c.outcome);
    if (undone) {
      // Despite the read-only bits, the committed text is back and the read-only new file is gone.
      EXPECT_EQ(read_text(repo.app() / "ro.txt"), "committed\n");
      EXPECT_FALSE(std::filesystem::exists(repo.app() / "new-ro.txt"));
    } else {
      // Permissions are restored first so the check can read the file. The agent's file must still
      // be there after the refusal.
      for (const char* folder : {"locked", "hidden"}) ::chmod((repo.app() / folder).c_str(), 0755);
      EXPECT_EQ(read_text(repo.root() / changes[0].path), "agent file\n");
    }
  }
}

}  // namespace
}  // namespace tw
