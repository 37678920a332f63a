// A folder opened by a link of the program's scheme: made sure to be a configured app
// folder, added after the user agrees when it is not listed yet, and handed to the main
// window's page to open. Nobody waits for the task, so every failure is shown in a dialog.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace tw {

struct Host;

// The checks before the workspace is looked at: the canonical folder, or the text to show.
std::expected<std::filesystem::path, std::string> check_deep_link_folder(
    const std::string& path, const std::optional<std::filesystem::path>& home);

// The task itself; runs on a pool thread, never the main thread.
void add_deep_link_folder(Host& host, std::string path);

}  // namespace tw
