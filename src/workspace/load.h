// Reading state.json once at start: format migration with a backup, lenient decoding, and a
// copy aside of any file the program starts without or reads only in part. The load never
// fails and never deletes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workspace/records.h"

namespace tw {

struct WorkspaceLoad {
  Workspace workspace;
  std::vector<std::string> messages;            // each reported as a warning, in the order they arose
  std::optional<std::filesystem::path> backup;  // the copy of state.json kept during this load
  std::optional<std::uint32_t> migrated_from;   // the stored format when brought to format 2
};

// Receives the report lines: level ("info" or "warn") and message, for host.log.
using LoadLogSink = std::function<void(std::string_view level, std::string_view message)>;

// Reads, decodes and, for an older format, migrates state.json of the data folder.
WorkspaceLoad load_saved_workspace(const std::filesystem::path& data_dir);

// The summary line, the migration line, one warning per message and the backup line.
void report_workspace_load(const WorkspaceLoad& load, const LoadLogSink& log);

// The set-up step's load: load_saved_workspace, then its report.
Workspace load_workspace(const std::filesystem::path& data_dir, const LoadLogSink& log);

// Copies state.json of the data folder to `name` beside it, unless something already exists
// under that name (which then counts as the copy). Answers the copy's path, or none when no
// copy could be made. Never overwrites.
std::optional<std::filesystem::path> backup_state_file(const std::filesystem::path& data_dir,
                                                       std::string_view name);

}  // namespace tw
