// Files that hold store keys: private folders and whole-file writes that never leave a key
// readable by others, not even for a moment.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// Creates the folder and its missing ancestors, then makes the folder itself 0700 (a failure
// of that last step is ignored). Error: "{folder}: {system's text}".
std::expected<void, std::string> create_private_dir(const std::filesystem::path& folder);

// The folders that creating `folder` with its parents would make, outermost first: what a
// failed command removes again.
std::vector<std::filesystem::path> missing_folders(const std::filesystem::path& folder);

// The temporary name beside the target: its extension replaced by "tmp-<pid>".
std::filesystem::path atomic_temp_path(const std::filesystem::path& target);

// Writes the bytes to the temporary name (mode 0600 before the first byte, flushed to disk)
// and renames it over the target. Errors: "{temporary}: {text}" when it cannot be opened,
// the system's text for a failed write, flush or mode change, "{target}: {text}" for the
// rename. A failed write leaves the temporary file behind.
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target, std::string_view bytes);

}  // namespace tw
