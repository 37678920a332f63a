// Showing or opening a file of an app folder, strictly inside that folder: the page names
// the file by a path relative to the folder, and only folders and the pages the tool
// generates (the gallery's index.html and the readiness reports) are opened.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

inline constexpr std::string_view kNotInsideFolder = "not a path inside the app folder";
inline constexpr std::string_view kOnlyFoldersOpen = "only folders and the gallery page open from here";

// Whether `inner` is `outer` or lies below it, compared component by component (both are
// expected in canonical form).
bool lies_within(const std::filesystem::path& inner, const std::filesystem::path& outer);

// The folder joined with the relative path (the folder itself for none or the empty text),
// or kNotInsideFolder when the text could leave the folder or is not a plain relative path.
std::expected<std::filesystem::path, std::string> resolve_reveal_target(const std::filesystem::path& folder,
                                                                         const std::optional<std::string>& rel);

// The name rule of openable files, on a path relative to the app folder: a file named
// index.html at any depth, or .tidewarden/reports/readiness-*.html (at most 80 bytes).
bool is_openable_name(const std::filesystem::path& relative);

// What the command does with a checked target: show it selected in the file manager, or open
// it with the desktop's default handler. Nothing on success, else the failure's text.
struct RevealActions {
  std::function<std::optional<std::string>(const std::filesystem::path&)> show;
  std::function<std::optional<std::string>(const std::filesystem::path&)> open;
};

// Everything after the folder was found: checks, resolves, then shows or opens.
std::expected<void, std::string> reveal_in_folder(const std::filesystem::path& folder,
                                                  const std::optional<std::string>& rel, bool open,
                                                  const RevealActions& actions);

}  // namespace tw
