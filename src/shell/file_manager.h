// Showing a file in the desktop's file manager (org.freedesktop.FileManager1 on the session
// bus), with opening its folder by the default handler as the fallback.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tw::shell {

// Asks the file manager to show this one item, selected. Nothing when the file manager took
// the request, else the failure's text (no session bus, no file manager, no answer in time).
// Blocks the calling thread until the file manager answers, at most a few seconds.
std::optional<std::string> show_in_file_manager(const std::filesystem::path& item);

// Shows `item` in the file manager when one is given and a file manager takes it; otherwise
// opens `folder` with the desktop's default handler. Nothing on success, else the text of
// the fallback's failure. Main thread (the fallback uses the opener).
std::optional<std::string> reveal_item_or_open_folder(const std::optional<std::filesystem::path>& item,
                                                      const std::filesystem::path& folder);

}  // namespace tw::shell
