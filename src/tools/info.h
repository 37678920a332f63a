// What the Dependencies screen learns about the two downloadable tools, and their removal.
#pragma once

#include "tools/manifest.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tw {

// The Chrome for Testing project's page.
inline constexpr const char* kChromeForTestingPage = "https://googlechromelabs.github.io/chrome-for-testing/";

// [ffmpeg, chrome] as `ToolInfo` objects.
nlohmann::ordered_json tools_info_entries(const Manifest& manifest, const std::filesystem::path& data_dir);

// Deletes the tool's files, then calls `stop_sidecar`; "unknown tool {}" or the file system's
// text when the Chrome folder cannot be deleted (the sidecar is then left running).
std::expected<void, std::string> tools_uninstall_body(const std::filesystem::path& data_dir, std::string_view tool,
                                                      const std::function<void()>& stop_sidecar);

}  // namespace tw
