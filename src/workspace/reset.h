// Starting the saved state afresh: state.json moves aside as a backup and the default
// workspace takes its place.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "workspace/records.h"

namespace tw {

// "state.json.reset-{compact stamp}.bak".
std::string reset_backup_name(std::string_view compact_stamp);

// Under the workspace lock: moves state.json of the data folder to its reset backup name made
// with `compact_stamp` (when it exists; never over an existing file), replaces `workspace` by
// the default one and saves it. Answers the backup's path (none when there was no state.json)
// or the failure's text: a failed move changes nothing, and after a failed save state.json is
// moved back (the same file, byte for byte) and the workspace in memory stays as it was.
std::expected<std::optional<std::filesystem::path>, std::string> reset_saved_state(
    Workspace& workspace, const std::filesystem::path& data_dir, std::string_view compact_stamp);

}  // namespace tw
