// Turning downloaded archives into installed tools: unpacking (zip read here, tar.xz by the
// system's tar), joins of manifest paths, and the version banners that prove a tool runs.
#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tw {

std::expected<void, std::string> extract_archive(const std::filesystem::path& archive, std::string_view kind,
                                                 const std::filesystem::path& destination);

// Zip extraction alone: refuses names that leave the destination, links whose target is
// absolute or leaves it, and writes through a link; checks every CRC-32.
std::expected<void, std::string> extract_zip(const std::filesystem::path& archive,
                                             const std::filesystem::path& destination);

// Removes a folder (or a file) with everything in it, as its owner can: folders an archive
// made read-only are given owner rights first, since nothing inside them could be deleted
// otherwise. Links are deleted, never followed. A missing path is no failure.
std::error_code remove_tree(const std::filesystem::path& path);

std::expected<std::filesystem::path, std::string> safe_manifest_join(const std::filesystem::path& base,
                                                                     std::string_view relative);

// What a child program printed and how it ended.
struct ChildRun {
  bool started = false;
  bool timed_out = false;
  bool cancelled = false;
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
  std::string start_error;  // the system's text when it did not start
};

// Runs the program with no input, reading both pipes and waiting for its exit together; when
// `limit` (if given) has passed, or `cancel` (if given) is set, its process group is killed,
// whether or not its outputs are still open.
ChildRun run_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                   std::optional<std::chrono::milliseconds> limit, const std::atomic<bool>* cancel = nullptr);

// How long a version-banner run may take, its exit included: 30 s (test builds read
// TIDEWARDEN_TEST_BANNER_LIMIT_MS, so a test of the limit does not wait half a minute).
std::chrono::milliseconds banner_time_limit();

struct BannerRun {
  // The first line of the version output, trimmed; none when it printed nothing.
  std::optional<std::string> banner;
  bool timed_out = false;  // still running at the limit: stopped
  bool cancelled = false;

  // The banner for a message, saying so when the program had to be stopped.
  std::string shown(std::chrono::milliseconds limit) const;
};

BannerRun version_banner(const std::filesystem::path& program, std::string_view argument,
                         std::chrono::milliseconds limit, const std::atomic<bool>* cancel);

// The first line of the program's version output, trimmed; none when it printed nothing, did
// not start, or did not end within `limit`.
std::optional<std::string> run_version_banner(const std::filesystem::path& program, std::string_view argument,
                                              std::chrono::milliseconds limit = std::chrono::seconds(30));

// A cancel ends the run at once and fails with kCancelledText.
std::expected<void, std::string> check_chrome_banner(const std::filesystem::path& chrome,
                                                     const std::atomic<bool>* cancel = nullptr);

inline constexpr std::string_view kChromeLayoutRefused = "Chrome for Testing archive has an unexpected layout";

// Whether an unpacked "chrome-{platform}" folder can be installed: a real folder (not a link to
// another one) holding a regular file `chrome` (not a link). Either link, moved to its final
// place, would name something else there, or nothing.
bool chrome_layout_holds(const std::filesystem::path& platform_folder);

std::optional<std::string> chrome_platform_for_target(const std::map<std::string, std::string>& platforms);

}  // namespace tw
