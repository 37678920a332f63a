// Finished AI fix runs kept for undo (in memory only), and the undo itself.
#pragma once

#include "ai_fix/git.h"
#include "core/guarded.h"

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// Where root/relative leads with every link resolved, when that is inside the repository
// `root`; none when nothing is there or it leads out. What it names can then be read without
// reading anything outside the repository.
std::optional<std::filesystem::path> resolve_inside(const std::filesystem::path& root, std::string_view relative);

// What a run left at one path of the repository: the SHA-256 of a regular file's bytes
// (links followed while they stay inside), "absent" when nothing is there, "other" for
// anything else (a folder, a link that leads out or nowhere).
std::string path_state(const std::filesystem::path& root, std::string_view relative);

struct AiFixRun {
  std::string root;
  std::vector<GitChange> changes;
  // path -> path_state when the run ended, for every safe path of `changes`.
  std::map<std::string, std::string> left;
};

using AiFixRuns = std::map<std::string, AiFixRun>;

// The process-wide registry, created on first use.
Guarded<AiFixRuns>& init_ai_fix_runs();
std::expected<Guarded<AiFixRuns>::Lock, LockPoisoned> lock_ai_fix_runs();

// Records what the run left at each of its safe paths, under `root`.
std::map<std::string, std::string> record_left_state(const std::string& root, const std::vector<GitChange>& changes);

// Stores a finished run, replacing one with the same id; false when the lock is unusable.
bool store_ai_fix_run(const std::string& id, AiFixRun run);
// Takes a run out; none when there is none or the lock is unusable.
std::optional<AiFixRun> take_ai_fix_run(const std::string& id);
// Puts a run back unless the id has been taken by a newer run meanwhile.
void return_ai_fix_run(const std::string& id, AiFixRun run);

// The undo: restores changed files from HEAD and removes the files the run added, then
// answers the handled paths. Refuses, changing nothing, when a file differs from what the
// run left ("files changed after the AI fix run: a, b").
// A refusal keeps the run, so that Undo can be tried again once the files are back.
struct UndoFailure {
  std::string message;
  bool keep_run = false;
};
std::expected<std::vector<std::string>, UndoFailure> undo_ai_fix_job(const AiFixRun& run);

}  // namespace tw
