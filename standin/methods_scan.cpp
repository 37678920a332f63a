// The offline folder scan: rejection risks found in the app folder's files. It reads the
// folder on every request, so an edit to a file changes what the next scan reports.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app_target.h"
#include "envelope.h"
#include "handlers.h"

namespace standin::handlers {

namespace {

namespace fs = std::filesystem;

// Files of the folder, relative, in a stable order; version-control and package folders and
// anything deeper than a few levels are passed over.
std::vector<std::string> folder_files(const fs::path& root) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (it->is_directory() && (name == ".git" || name == "node_modules" || it.depth() >= 4)) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) out.push_back(fs::relative(it->path(), root).generic_string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string file_name(const std::string& rel) {
  const auto slash = rel.rfind('/');
  return slash == std::string::npos ? rel : rel.substr(slash + 1);
}

// The first line (1-based) holding `needle`, with its text; none when no line does.
std::optional<std::pair<int, std::string>> find_line(const fs::path& file, const std::string& needle) {
  std::ifstream in(file);
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (line.find(needle) != std::string::npos) return std::pair{n, line};
  }
  return std::nullopt;
}

json finding(const char* rule, const char* guideline, const char* store, const char* title, json evidence,
             const char* fix, const char* skill, const char* severity) {
  return {{"rule", rule},         {"guideline", guideline}, {"store", store},       {"title", title},
          {"evidence", evidence}, {"fix", fix},             {"skill", skill},       {"severity", severity},
          {"accepted", ""},       {"aiFix", false}};
}

// A demo game's folder holds the rest of what a real game's scan reports: a risk of every
// severity, one with more evidence than the card shows, owner-accepted risks with their
// reasons, the SDKs found and declaration answers only the owner can give.
void add_demo_game_risks(json& findings, json& sdks, json& declarations, const std::string& config_file) {
  json evidence = json::array();
  if (!config_file.empty()) evidence.push_back({{"file", config_file}, {"line", 1}});
  evidence.push_back({{"file", "Assets/Scripts/Store/IapStore.cs"}, {"line", 42}, {"text", "void Buy(string productId)"}});
  evidence.push_back({{"file", "Assets/Scripts/UI/ShopScreen.cs"}, {"line", 17}, {"text", "BuildProductButtons();"}});
  evidence.push_back({{"file", "Assets/Scripts/UI/SettingsScreen.cs"}, {"line", 88}});
  json blocker = finding("apple-iap-restore", "3.1.1", "apple", "In-app purchases have no Restore Purchases button",
                         evidence,
                         "Add a Restore Purchases button to the shop or settings screen that calls the store's "
                         "restore API.",
                         "in-app-purchases", "blocker");
  blocker["aiFix"] = true;

  json low = finding("play-data-deletion", "User Data policy", "play",
                     "The privacy policy does not say how to ask for data deletion",
                     json::array({{{"file", "store/privacy.md"}, {"line", 12}, {"text", "## Your data"}}}),
                     "Add a section on requesting data deletion to the privacy policy and link it in the listing.",
                     "privacy-policy", "low");
  low["url"] = "https://support.google.com/googleplay/android-developer/answer/13327111";
  findings.push_back(std::move(low));
  // Listed after the lower risks: the card puts them in order of severity itself.
  findings.push_back(std::move(blocker));

  json accepted = finding("play-ads-id", "Ads policy", "play", "The app uses the advertising ID",
                          json::array({{{"file", "Assets/Plugins/Android/AndroidManifest.xml"},
                                        {"line", 9},
                                        {"text", "com.google.android.gms.permission.AD_ID"}}}),
                          "Declare the advertising ID in Play Console, or remove the permission.", "ads-id", "high");
  accepted["accepted"] = "Ads run only in the free edition; declared in Play Console";
  findings.push_back(std::move(accepted));

  sdks = json::array({{{"name", "Beacon Analytics"}}, {{"name", "Gull Ads"}}, {{"name", "Reef Cloud Save"}}});
  declarations = {{"items", json::array({{{"status", "ask"}}, {{"status", "ask"}}, {{"status", "ok"}}})},
                  {"changed", true}};
}

}  // namespace

Outcome scan(Call& call) {
  auto target = resolve_target(call);
  if (!target) return std::unexpected(target.error());
  if (!target->folder) return rpc_error(rpc_code::invalid_params, "scan needs params.project (an app folder)");
  if (target->folder_missing) return rpc_error(rpc_code::invalid_params, "no folder at " + target->project);
  const fs::path root(target->project);
  const auto files = folder_files(root);
  const std::string command = "tidewarden scan --json";
  Log log;

  json findings = json::array();
  // A privacy manifest is missing until a file of that name exists: a plain file edit fixes it.
  const bool has_manifest = std::any_of(files.begin(), files.end(),
                                        [](const std::string& f) { return file_name(f) == "PrivacyInfo.xcprivacy"; });
  if (!has_manifest) {
    json evidence = json::array();
    for (const auto& f : files) {
      if (file_name(f) != "Info.plist") continue;
      json item = {{"file", f}, {"line", 1}};
      if (auto hit = find_line(root / f, "<dict>")) item = {{"file", f}, {"line", hit->first}, {"text", hit->second}};
      evidence.push_back(item);
    }
    json f = finding("ios-privacy-manifest", "5.1.1", "apple", "The app has no privacy manifest", evidence,
                     "Add a PrivacyInfo.xcprivacy file next to Info.plist that declares the required-reason "
                     "APIs the app uses.",
                     "privacy-manifest", "high");
    f["aiFix"] = true;
    findings.push_back(std::move(f));
  }
  // Fixed by a store change the Fix button runs, never by the AI.
  {
    json f = finding("play-listing-short", "Metadata policy", "play",
                     "The Google Play short description is longer than 80 characters", json::array(),
                     "Shorten the short description in the listing file and push the listing.", "store-listing",
                     "medium");
    f["aiFix"] = true;
    f["action"] = {{"method", "play.listing"}, {"args", json::object()}};
    findings.push_back(std::move(f));
  }
  // Accepted by the owner: listed apart.
  {
    json f = finding("apple-export-compliance", "5.0", "apple", "Encryption use is not declared", json::array(),
                     "Declare the app's use of encryption in the config.", "export-compliance", "low");
    f["accepted"] = "Uses only standard HTTPS";
    findings.push_back(std::move(f));
  }
  json sdks = json::array();
  json declarations = {{"items", json::array({{{"status", "ask"}}})}, {"changed", false}};
  if (target->game) add_demo_game_risks(findings, sdks, declarations, target->config_file);
  log.add("scan", std::to_string(files.size()) + " files, " + std::to_string(findings.size()) + " findings");
  json data = {{"findings", findings}, {"sdks", sdks}, {"declarations", declarations}};
  return envelope_ok(std::move(data), command, log);
}

}  // namespace standin::handlers
