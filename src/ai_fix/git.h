// What the AI fix needs of git: a runner, the list of the app folder's changes, and its
// JSON form. git is the one found through this program's PATH.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace tw {

struct GitChange {
  std::string path;    // relative to the repository's top-level folder
  std::string status;  // "??" or one status letter
  bool operator==(const GitChange&) const = default;
};

struct GitSnapshot {
  std::string root;
  std::vector<GitChange> changes;
};

// git's standard output, or "git: {reason}" when it cannot start, or "git {first argument}:
// {stderr}" when it fails. At most `max_output` bytes of the output are kept; the rest is
// read and dropped, so a huge answer costs no memory.
std::expected<std::string, std::string> run_git(const std::filesystem::path& folder,
                                                const std::vector<std::string>& args,
                                                std::size_t max_output = std::numeric_limits<std::size_t>::max());

// The changes of `status --porcelain -z` output (a move or copy skips its former path).
std::vector<GitChange> parse_porcelain_z(std::string_view output);

std::expected<GitSnapshot, std::string> git_snapshot(const std::filesystem::path& folder);

nlohmann::ordered_json changes_to_json(const std::vector<GitChange>& changes);

// Not untracked, and a path git may be given.
bool is_diffable_change(const GitChange& change);

}  // namespace tw
