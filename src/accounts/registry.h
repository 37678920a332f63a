// The registry file `projects.json`: the list of app folders shared with the command-line
// tool, which also keeps its store-app entries in it. The host mirrors its own folder list
// into it after every change of that list and never lets a failure here block the change.
#pragma once

#include "workspace/records.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tw {

// One app folder entry as the host handles it (the file's `ignored` member is carried over
// separately).
struct RegistryEntry {
  std::string id;
  std::string path;
  std::string name;
  std::string added;
  bool operator==(const RegistryEntry&) const = default;
};

// The registry file as found on disk.
struct RegistryDocument {
  enum class State { missing, unreadable, readable };
  State state = State::missing;
  nlohmann::json root;  // readable only: the parsed document (an object)
  std::string reason;   // unreadable only: why
};

// Reads and parses the file. A file that exists but cannot be read, is not UTF-8, does not
// parse or is not a JSON object is `unreadable`: nothing may be written over it, since it may
// hold the tool's entries.
RegistryDocument read_registry_document(const std::filesystem::path& registry);

// The app folder entries of a parsed document, in file order: entries without an absolute
// path and repeated paths dropped, bad or repeated ids replaced by the derived id.
std::vector<RegistryEntry> registry_entries_of(const nlohmann::json& root);

// None when the file does not exist; an empty list when it cannot be read or parsed.
std::optional<std::vector<RegistryEntry>> read_registry_projects(const std::filesystem::path& registry);

// First 8 bytes of SHA-256("project:" + path) as 16 lower-case hexadecimal digits.
std::string registry_project_id(std::string_view path);

std::vector<RegistryEntry> registry_entries_from_projects(const std::vector<Project>& projects);

// The file's layout: two-space indentation, object keys in byte order, one line feed at the end.
std::string registry_layout_text(const nlohmann::json& root);

// Writes the bytes to "<name>.tmp-<pid>" beside the file, then renames it over the file.
// Nothing is flushed. The error is the system's text.
std::expected<void, std::string> replace_registry_file(const std::filesystem::path& registry,
                                                       const std::string& bytes);

// Writes {version 1, projects: the entries, storeApps as the file had them (non-empty only)},
// carrying each entry's `ignored` member over from the old file by path. Refuses to replace a
// file that exists but cannot be read.
std::expected<void, std::string> write_registry_file(const std::filesystem::path& registry,
                                                     const std::vector<RegistryEntry>& entries);

// Merges the workspace's folders into the file (the workspace's first, then the file's other
// entries that match none of them by path or id and are not among the removed paths), then
// brings the file's ignore flags in line with the workspace. A failure is logged ("app folder
// list not written: {}") and remembered, so that the next reconcile catches the file up
// before it trusts it. The caller holds the workspace lock.
void sync_registry_projects(const std::filesystem::path& registry, const Workspace& workspace,
                            const std::vector<std::string>& removed_paths);

// The merge itself, answering its failure instead of logging it.
std::expected<void, std::string> merge_registry_projects(const std::filesystem::path& registry,
                                                         const std::vector<Project>& projects,
                                                         const std::vector<std::string>& removed_paths);

// Process-wide memory of a registry file that a merge could not write, with the removed
// folder paths that the file still lists.
void note_registry_behind(const std::filesystem::path& registry, const std::vector<std::string>& removed_paths);
std::optional<std::vector<std::string>> registry_behind(const std::filesystem::path& registry);
void clear_registry_behind(const std::filesystem::path& registry);

}  // namespace tw
