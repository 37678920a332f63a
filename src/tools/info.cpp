/*
 * Builds the two tool descriptions the Dependencies screen shows, and deletes one installed tool's
 * files. tools_info_entries reads the parsed manifest for this build target and checks the data
 * folder to mark each tool installed. tools_uninstall_body removes one tool's files and only then
 * calls the supplied stop callback.
 */
#include "tools/info.h"

#include "tools/unpack.h"

#include <sys/stat.h>

namespace tw {

namespace fs = std::filesystem;

namespace {

// Can be looked up, following links, whatever kind of entry it is.
bool exists_following_links(const fs::path& path) {
  // stat follows links, so a dangling link counts as absent, and any stat failure reads as false.
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

nlohmann::ordered_json tools_info_entries(const Manifest& manifest, const fs::path& data_dir) {
  const std::string target(kBuildTarget);
  nlohmann::ordered_json ffmpeg = nlohmann::ordered_json::object();
  auto archives = manifest.ffmpeg.targets.find(target);
  ffmpeg["tool"] = "ffmpeg";
  ffmpeg["available"] = archives != manifest.ffmpeg.targets.end();
  ffmpeg["version"] = manifest.ffmpeg.version;
  if (archives != manifest.ffmpeg.targets.end()) {
    std::uint64_t size = 0;
    // The size shown is the sum over every archive listed for the target: archives of 30 and 40
    // bytes show 70. An empty list shows 0, while a missing target shows null.
    for (const auto& a : archives->second) size += a.size;
    ffmpeg["size"] = size;
  } else {
    ffmpeg["size"] = nullptr;
  }
  ffmpeg["license"] = manifest.ffmpeg.license;
  ffmpeg["licenseUrl"] = manifest.ffmpeg.license_url;
  auto linux_source = manifest.ffmpeg.sources.find("linux");
  // Only the "linux" source is offered; without it the source is an empty string.
  ffmpeg["source"] = linux_source != manifest.ffmpeg.sources.end() ? linux_source->second : std::string();
  ffmpeg["installed"] = exists_following_links(data_dir / "tools" / "bin" / "ffmpeg");
  ffmpeg["folder"] = "tools/bin";

  nlohmann::ordered_json chrome = nlohmann::ordered_json::object();
  chrome["tool"] = "chrome";
  chrome["available"] = manifest.chrome.platforms.contains(target);
  chrome["version"] = nullptr;
  chrome["size"] = nullptr;
  chrome["license"] = manifest.chrome.license;
  chrome["licenseUrl"] = manifest.chrome.license_url;
  chrome["source"] = kChromeForTestingPage;
  chrome["installed"] = exists_following_links(data_dir / "tools" / "chrome" / "chrome");
  chrome["folder"] = "tools/chrome";
  return nlohmann::ordered_json::array({ffmpeg, chrome});
}

std::expected<void, std::string> tools_uninstall_body(const fs::path& data_dir, std::string_view tool,
                                                      const std::function<void()>& stop_sidecar) {
  std::error_code ec;
  if (tool == "ffmpeg") {
    const fs::path bin = data_dir / "tools" / "bin";
    // Each name is removed on its own and errors are ignored, so missing files, the .exe forms
    // included, never fail the call.
    for (const char* name : {"ffmpeg", "ffprobe", "ffmpeg.exe", "ffprobe.exe"}) fs::remove(bin / name, ec);
  } else if (tool == "chrome") {
    const fs::path folder = data_dir / "tools" / "chrome";
    // A link inside the folder is deleted, its target kept.
    if (fs::exists(fs::symlink_status(folder, ec))) {
      // Only this removal can fail the call, and on failure the callback is not run.
      if (auto failed = remove_tree(folder)) return std::unexpected(failed.message());
    }
  } else {
    return std::unexpected("unknown tool " + std::string(tool));
  }
  if (stop_sidecar) stop_sidecar();
  return {};
}

}  // namespace tw
