// Turning downloaded archives into installed tools: unpacking (zip read here, tar.xz by the
// system's tar), joins of manifest paths, and the version banners that prove a tool runs.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

std::expected<void, std::string> extract_archive(const std::filesystem::path& archive, std::string_view kind,
                                                 const std::filesystem::path& destination);

// Zip extraction alone: refuses names that leave the destination, links whose target is
// absolute or leaves it, and writes through a link; checks every CRC-32.
std::expected<void, std::string> extract_zip(const std::filesystem::path& archive,
                                             const std::filesystem::path& destination);

std::expected<std::filesystem::path, std::string> safe_manifest_join(const std::filesystem::path& base,
                                                                     std::string_view relative);

// What a child program printed and how it ended.
struct ChildRun {
  bool started = false;
  bool timed_out = false;
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
  std::string start_error;  // the system's text when it did not start
};

// Runs the program with no input, reading both pipes together; after `limit` (when given)
// its process group is killed.
ChildRun run_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                   std::optional<std::chrono::milliseconds> limit);

// The first line of the program's version output, trimmed; none when it printed nothing, did
// not start, or did not end within `limit`.
std::optional<std::string> run_version_banner(const std::filesystem::path& program, std::string_view argument,
                                              std::chrono::milliseconds limit = std::chrono::seconds(30));

std::expected<void, std::string> check_chrome_banner(const std::filesystem::path& chrome);

std::optional<std::string> chrome_platform_for_target(const std::map<std::string, std::string>& platforms);

}  // namespace tw
