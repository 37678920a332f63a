// Import from fastlane: reads a folder's fastlane setup (Appfile, deliver and supply
// metadata, screenshots) and writes a tidewarden config with listing files beside it.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "envelope.h"
#include "handlers.h"
#include "writes.h"

namespace standin::handlers {

namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes. A file that cannot be opened yields an empty string, so a missing
// Appfile simply gives no identifiers.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Strips spaces, tabs and line breaks at both ends; text made only of those becomes empty.
std::string trimmed(std::string text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// The quoted argument of a call such as app_identifier("com.example.game") in the Appfile.
std::string appfile_value(const std::string& appfile, const std::string& key) {
  // Matches the key at the start of a line, optional parentheses, then a single- or double-quoted
  // value without quotes or newlines. For example, `package_name 'com.x'` gives `com.x` in group
  // 2; group 1 is only the line-start alternative.
  const std::regex pattern("(^|\\n)\\s*" + key + R"(\s*\(?\s*["']([^"'\n]+)["'])");
  std::smatch match;
  return std::regex_search(appfile, match, pattern) ? match[2].str() : std::string{};
}

bool appfile_names(const std::string& appfile, const std::string& key) {
  // The word boundary keeps `team_id` from matching `team_ids`. Requiring line start keeps it from
  // matching inside `itc_team_id`.
  return std::regex_search(appfile, std::regex("(^|\\n)\\s*" + key + "\\b"));
}

// One language's listing fields, from the files that exist.
json listing_of(const fs::path& folder, const std::vector<std::pair<std::string, std::string>>& fields) {
  json listing = json::object();
  for (const auto& [file, field] : fields) {
    std::error_code ec;
    // Only files that exist add a field. An empty file still adds the field, with an empty string.
    if (fs::is_regular_file(folder / file, ec)) listing[field] = trimmed(read_text(folder / file));
  }
  return listing;
}

// Immediate subfolders only, sorted by path. A missing parent leaves `ec` set and the list empty.
std::vector<fs::path> sorted_folders(const fs::path& parent) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(parent, ec)) {
    if (entry.is_directory(ec)) out.push_back(entry.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Counts images at any depth. The extension test is case-sensitive, so `.PNG` files are not
// counted.
std::size_t count_images(const fs::path& folder) {
  std::size_t n = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string ext = it->path().extension().string();
    if (ext == ".png" || ext == ".jpg" || ext == ".jpeg") ++n;
  }
  return n;
}

// The JSON string form, quotes and escapes included, is also a valid TypeScript string literal,
// for example `a"b` becomes `"a\"b"`.
std::string ts_string(const std::string& text) { return json(text).dump(); }

// An existing file is never overwritten; it counts as success but is not added to `written`.
bool write_if_absent(const fs::path& path, const std::string& text, Log& log, std::vector<std::string>& written) {
  std::error_code ec;
  if (fs::exists(path, ec)) {
    log.add("import", "kept: " + path.filename().string() + " (existing files are kept)");
    return true;
  }
  fs::create_directories(path.parent_path(), ec);
  // The temp file sits in the target's own folder and is named with the process id. The rename
  // then moves it in whole, so a partly written file never appears at the final path.
  const fs::path temp = path.parent_path() / (".tmp-" + std::to_string(::getpid()) + "-" + path.filename().string());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return false;
  }
  fs::rename(temp, path, ec);
  if (ec) return false;
  written.push_back(path.string());
  return true;
}

}  // namespace

Outcome import_fastlane(Call& call) {
  // Every check runs inside the write callback, so the dry run rejects the same folders the
  // confirmed run would.
  return confirmed_write(call, [&](bool apply, Log& log) -> json {
    const std::string command = "tidewarden import fastlane";
    const auto project = call.params.find("project");
    if (project == call.params.end() || !project->is_string())
      return envelope_failed("import.fastlane needs an app folder", command, log);
    std::string profile = "app";
    // Profile defaults to `app`; any other given value must be one of the three listed names.
    if (call.args().is_object() && call.args().contains("profile")) {
      const json& given = call.args()["profile"];
      if (!given.is_string() || (given != "app" && given != "game" && given != "subscription-app"))
        return envelope_failed("profile: app, game or subscription-app", command, log);
      profile = given.get<std::string>();
    }
    const fs::path folder(project->get<std::string>());
    const fs::path fastlane = folder / "fastlane";
    std::error_code ec;
    if (!fs::is_directory(fastlane, ec)) {
      log.add("import", "no fastlane folder in " + folder.string());
      return envelope_failed("no fastlane folder in " + folder.string(), command, log);
    }
    // Any one of the three config names already present stops the import before anything is read.
    for (const char* file : {"tidewarden.config.ts", "tidewarden.config.js", "tidewarden.config.json"}) {
      if (fs::exists(folder / file, ec)) {
        log.add("import", std::string("this folder already has ") + file);
        return envelope_failed(std::string("this folder already has ") + file, command, log);
      }
    }

    const std::string appfile = read_text(fastlane / "Appfile");
    const std::string bundle = appfile_value(appfile, "app_identifier");
    const std::string package = appfile_value(appfile, "package_name");
    log.add("import", "Appfile: " + std::string(bundle.empty() ? "no app_identifier" : "app_identifier " + bundle) +
                          ", " + (package.empty() ? "no package_name" : "package_name " + package));
    // These keys are only reported when present; their values go into no file.
    for (const char* named : {"apple_id", "team_id", "itc_team_id", "json_key_file"}) {
      if (appfile_names(appfile, named)) log.add("import", std::string(named) + " is named only, not copied");
    }

    json apple_listings = json::object(), play_listings = json::object();
    const fs::path metadata = fastlane / "metadata";
    for (const fs::path& locale : sorted_folders(metadata)) {
      const std::string lang = locale.filename().string();
      // The `android` folder holds the Play listings read below, so it is not treated as a
      // language.
      if (lang == "android") continue;
      if (lang == "review_information") {
        log.add("import", "the App Review contact is named only, not copied");
        continue;
      }
      if (lang == "trade_representative_contact_information") continue;
      json listing = listing_of(locale, {{"name.txt", "title"},
                                         {"subtitle.txt", "subtitle"},
                                         {"description.txt", "description"},
                                         {"keywords.txt", "keywords"}});
      // A language folder with none of the four files adds no listing.
      if (!listing.empty()) apple_listings[lang] = listing;
    }
    for (const fs::path& locale : sorted_folders(metadata / "android")) {
      json listing = listing_of(locale, {{"title.txt", "title"},
                                         {"short_description.txt", "shortDescription"},
                                         {"full_description.txt", "fullDescription"}});
      if (!listing.empty()) play_listings[locale.filename().string()] = listing;
    }
    const std::size_t shots = count_images(fastlane / "screenshots") + count_images(metadata / "android");
    log.add("import", "deliver: " + std::to_string(apple_listings.size()) + " languages; supply: " +
                          std::to_string(play_listings.size()) + " languages; " + std::to_string(shots) +
                          " screenshots");

    // Uses the en-US title, trying the Apple listings before Play, and falls back to the folder's
    // name.
    std::string name = folder.filename().string();
    for (const json* listings : {&apple_listings, &play_listings}) {
      if (listings->contains("en-US") && (*listings)["en-US"].contains("title")) {
        name = (*listings)["en-US"]["title"].get<std::string>();
        break;
      }
    }
    std::ostringstream config;
    config << "// Imported from fastlane; every answer is a starting point to edit.\n"
           << "export default {\n"
           << "  name: " << ts_string(name) << ",\n"
           << "  profile: " << ts_string(profile) << ",\n";
    if (!bundle.empty()) config << "  apple: { bundleId: " << ts_string(bundle) << " },\n";
    if (!package.empty()) config << "  play: { packageName: " << ts_string(package) << " },\n";
    config << "  listings: \"listings\",\n"
           << "};\n";

    // The config comes first, then listing files in the json objects' key order.
    std::vector<std::pair<fs::path, std::string>> files = {{folder / "tidewarden.config.ts", config.str()}};
    for (const auto& [lang, listing] : apple_listings.items())
      files.push_back({folder / "listings" / "apple" / (lang + ".json"), listing.dump(2) + "\n"});
    for (const auto& [lang, listing] : play_listings.items())
      files.push_back({folder / "listings" / "play" / (lang + ".json"), listing.dump(2) + "\n"});

    // The dry run lists every planned path as created, even ones that `write_if_absent` would
    // keep.
    if (!apply) {
      for (const auto& [path, text] : files) log.add("import", "dry run: would create " + path.string());
      log.add("import", "nothing was written");
      json planned = json::array();
      for (const auto& [path, text] : files) planned.push_back(path.string());
      return envelope_ok({{"created", planned}}, command, log);
    }
    std::vector<std::string> written;
    // Writes in order and stops at the first failure; files written before it stay in place.
    for (const auto& [path, text] : files) {
      if (!write_if_absent(path, text, log, written))
        return envelope_failed("cannot write " + path.string(), command, log);
      log.add("import", "created " + path.string());
    }
    return envelope_ok({{"created", written}}, command, log);
  });
}

}  // namespace standin::handlers
