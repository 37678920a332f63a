// The handshake and the tool's reports about itself.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "catalogue.h"
#include "handlers.h"
#include "session.h"
#include "tool_banner.h"

namespace standin::handlers {

namespace {

namespace fs = std::filesystem;

// Sent in the hello reply unless the session's wrong_protocol fault is set.
constexpr const char* protocol = "tidewarden-desktop/1";
constexpr const char* server_version = "0.8.77-standin";

// Accepts exactly 64 lower-case hex digits, two per byte with the high nibble first. Upper case,
// other lengths and non-strings give nullopt.
std::optional<std::array<unsigned char, 32>> parse_secret(const json& value) {
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  if (text.size() != 64) return std::nullopt;
  std::array<unsigned char, 32> secret{};
  for (std::size_t i = 0; i < 64; ++i) {
    const char c = text[i];
    int nibble;
    if (c >= '0' && c <= '9')
      nibble = c - '0';
    else if (c >= 'a' && c <= 'f')
      nibble = c - 'a' + 10;
    else
      return std::nullopt;
    // Every byte starts at zero, so for "1f" the first digit leaves 1 and the second gives
    // (1<<4)|15 = 31.
    secret[i / 2] = static_cast<unsigned char>((secret[i / 2] << 4) | nibble);
  }
  return secret;
}

std::string env_text(const char* name) {
  // An unset variable and an empty one both come back empty.
  const char* value = std::getenv(name);
  return value == nullptr ? std::string{} : std::string(value);
}

bool executable(const fs::path& path) {
  std::error_code ec;
  // The error_code overload makes a missing path return false instead of throwing. The file must
  // also be executable by this process.
  return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// The first executable of that name in the folders of PATH.
std::optional<fs::path> on_path(const std::string& name) {
  std::istringstream folders(env_text("PATH"));
  for (std::string folder; std::getline(folders, folder, ':');) {
    // Empty PATH entries, as from "::", are skipped.
    if (folder.empty()) continue;
    const fs::path candidate = fs::path(folder) / name;
    if (executable(candidate)) return candidate;
  }
  return std::nullopt;
}

// One tool: the program's own copy first, then the first of `names` on PATH. A tool with
// no names cannot run on this system at all (Xcode on Linux).
json tool_entry(const std::string& id, const std::string& name, const std::string& used_for, json install,
                const std::optional<fs::path>& own_copy, std::initializer_list<const char*> names) {
  json entry = {{"id", id}, {"name", name}, {"usedFor", used_for}, {"install", std::move(install)}};
  std::optional<fs::path> found = own_copy;
  const char* source = "app";
  // The loop runs only while nothing is found, so the program's own copy beats PATH.
  for (auto it = names.begin(); !found && it != names.end(); ++it) {
    found = on_path(*it);
    source = "path";
  }
  entry["found"] = found.has_value();
  // With no own copy, a tool with no names is "unavailable" and one not found on PATH is
  // "missing".
  entry["status"] = found ? "ok" : (names.size() == 0 ? "unavailable" : "missing");
  if (found) {
    entry["path"] = found->string();
    entry["source"] = source;
    // Only the program's own copies are asked for a version, and Chrome takes "--version" where
    // the other two take "-version".
    if (own_copy && (id == "ffmpeg" || id == "ffprobe" || id == "chrome")) {
      if (auto banner = version_banner(*own_copy, id == "chrome" ? "--version" : "-version"))
        entry["version"] = *banner;
    }
  }
  return entry;
}

json build_tools_report() {
  // The desktop program hands over its own downloads through these two variables.
  std::optional<fs::path> own_ffmpeg, own_ffprobe, own_chrome;
  if (const std::string dir = env_text("TIDEWARDEN_TOOL_PATH"); !dir.empty()) {
    if (executable(fs::path(dir) / "ffmpeg")) own_ffmpeg = fs::path(dir) / "ffmpeg";
    if (executable(fs::path(dir) / "ffprobe")) own_ffprobe = fs::path(dir) / "ffprobe";
  }
  if (const std::string chrome = env_text("TIDEWARDEN_CHROME"); !chrome.empty() && executable(chrome)) {
    own_chrome = fs::path(chrome);
  }
  const json download = {{"kind", "download"}};
  const auto link = [](const char* url) { return json{{"kind", "link"}, {"url", url}}; };

  json tools = json::array();
  tools.push_back(
      tool_entry("ffmpeg", "ffmpeg", "App previews and video captures", download, own_ffmpeg, {"ffmpeg"}));
  tools.push_back(tool_entry("ffprobe", "ffprobe", "Checking preview videos before upload", download,
                             own_ffprobe, {"ffprobe"}));
  tools.push_back(tool_entry("chrome", "Chrome for Testing", "Console fill and web screenshots", download,
                             own_chrome, {"chrome", "google-chrome-for-testing"}));
  tools.push_back(tool_entry("xcode", "Xcode", "iOS builds and simulator captures",
                             link("https://developer.apple.com/xcode/"), std::nullopt, {}));
  tools.push_back(tool_entry("simctl", "Simulator (simctl)", "iOS simulator captures",
                             link("https://developer.apple.com/xcode/"), std::nullopt, {}));
  tools.push_back(tool_entry("adb", "Android Debug Bridge", "Emulator captures",
                             link("https://developer.android.com/tools/releases/platform-tools"),
                             std::nullopt, {"adb"}));
  tools.push_back(tool_entry("git", "git", "Listing history and AI fixes",
                             link("https://git-scm.com/downloads"), std::nullopt, {"git"}));

  // The SDK is searched in order: ANDROID_HOME, ANDROID_SDK_ROOT, then HOME/Android/Sdk. The first
  // existing directory wins, and checked lists every non-empty path tried up to it.
  json sdk = {{"source", "none"}, {"checked", json::array()}};
  std::vector<std::pair<std::string, std::string>> candidates = {
      {"ANDROID_HOME", env_text("ANDROID_HOME")}, {"ANDROID_SDK_ROOT", env_text("ANDROID_SDK_ROOT")}};
  if (const std::string home = env_text("HOME"); !home.empty())
    candidates.emplace_back("home", home + "/Android/Sdk");
  for (const auto& [source, path] : candidates) {
    if (path.empty()) continue;
    sdk["checked"].push_back(path);
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
      sdk["path"] = path;
      sdk["source"] = source;
      break;
    }
  }
  return {{"tools", std::move(tools)}, {"androidSdk", std::move(sdk)}};
}

}  // namespace

Outcome session_hello(Call& call) {
  // A session answers hello once, and the secret cannot be replaced later.
  if (call.session.greeted) return rpc_error(rpc_code::session, "session.hello was already answered");
  const auto secret = parse_secret(call.params.value("secret", json()));
  if (!secret) return rpc_error(rpc_code::invalid_params, "secret: 64 lower-case hexadecimal digits");
  // The token secret is stored before the session counts as greeted.
  call.session.tokens.set_secret(*secret);
  call.session.greeted = true;

  const Faults& faults = call.session.faults;
  // The session's faults can report another protocol or an empty method list.
  return json{{"protocol", faults.wrong_protocol ? "tidewarden-desktop/2" : protocol},
              {"server", {{"name", "tidewarden"}, {"version", server_version}}},
              {"methods", faults.empty_catalogue ? json::array() : catalogue_json()}};
}

Outcome system_tools(Call& call) {
  // The desktop program restarts this tool after it installs a tool, so one look is enough.
  static const json report = build_tools_report();
  return report;
}

Outcome system_methods(Call& call) {
  // Returns the same catalogue as hello, with the same empty_catalogue fault.
  return json{{"methods", call.session.faults.empty_catalogue ? json::array() : catalogue_json()}};
}

}  // namespace standin::handlers
