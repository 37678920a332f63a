#include "app_target.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "faults.h"
#include "session.h"

namespace standin {

namespace {

namespace fs = std::filesystem;

std::string text_member(const json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A .ts or .js config is a program; the fields it names are found by their keys.
std::string quoted_value(const std::string& source, const char* key) {
  const std::regex pattern(std::string("\\b") + key + R"(\s*:\s*["']([^"'\n]+)["'])");
  std::smatch match;
  return std::regex_search(source, match, pattern) ? match[1].str() : std::string{};
}

void read_config(AppTarget& target, const fs::path& folder) {
  for (const char* file : {"tidewarden.config.ts", "tidewarden.config.js", "tidewarden.config.json"}) {
    std::error_code ec;
    if (!fs::is_regular_file(folder / file, ec)) continue;
    target.config_file = file;
    const auto source = read_file(folder / file);
    if (!source) return;
    if (std::string_view(file).ends_with(".json")) {
      const json config = json::parse(*source, nullptr, false);
      target.name = text_member(config, "name");
      target.profile = text_member(config, "profile");
      const json apple = config.is_object() ? config.value("apple", json()) : json();
      const json play = config.is_object() ? config.value("play", json()) : json();
      target.bundle_id = text_member(apple, "bundleId");
      target.apple_id = text_member(apple, "appId");
      target.package = text_member(play, "packageName");
    } else {
      target.name = quoted_value(*source, "name");
      target.profile = quoted_value(*source, "profile");
      target.bundle_id = quoted_value(*source, "bundleId");
      target.apple_id = quoted_value(*source, "appId");
      target.package = quoted_value(*source, "packageName");
    }
    return;
  }
}

}  // namespace

void read_key_misfits(const json& credentials, bool& apple, bool& play) {
  const std::string p8 = text_member(credentials, "ASC_P8");
  apple = !p8.empty() && p8.find("-----BEGIN PRIVATE KEY-----") == std::string::npos;
  const std::string account = text_member(credentials, "PLAY_SERVICE_ACCOUNT");
  const auto first = account.find_first_not_of(" \t\r\n");
  play = !account.empty() && (first == std::string::npos || account[first] != '{');
}

void read_key_kinds(const json& credentials, bool& apple, bool& play) {
  bool apple_misfit = false, play_misfit = false;
  read_key_misfits(credentials, apple_misfit, play_misfit);
  apple = !apple_misfit && !text_member(credentials, "ASC_KEY_ID").empty() &&
          !text_member(credentials, "ASC_ISSUER_ID").empty();
  play = !play_misfit && !text_member(credentials, "PLAY_SERVICE_ACCOUNT").empty();
}

AppTarget folder_target(const std::string& path, const DemoWorld& world) {
  AppTarget target;
  target.project = path;
  target.folder = true;
  const fs::path folder(path);
  std::error_code ec;
  if (fs::is_directory(folder, ec)) {
    read_config(target, folder);
  } else {
    target.folder_missing = true;
  }
  if (target.name.empty()) {
    target.name = fs::path(path).filename().string();
    if (target.name.empty()) target.name = fs::path(path).parent_path().filename().string();
  }
  target.game = world.find(target.bundle_id, target.apple_id, target.package);
  return target;
}

AppTarget virtual_target(const json& virt, const DemoWorld& world) {
  AppTarget target;
  target.name = text_member(virt, "name");
  target.project = target.name;
  target.bundle_id = text_member(virt.value("apple", json()), "bundleId");
  target.apple_id = text_member(virt.value("apple", json()), "appId");
  target.package = text_member(virt.value("play", json()), "packageName");
  target.game = world.find(target.bundle_id, target.apple_id, target.package);
  if (target.game) target.name = world.snapshot(*target.game).name;
  return target;
}

std::expected<AppTarget, RpcError> resolve_target(const Call& call) {
  AppTarget target;
  const auto project = call.params.find("project");
  const auto virt = call.params.find("virtual");
  if (project != call.params.end() && project->is_string()) {
    target = folder_target(project->get<std::string>(), call.session.world);
  } else if (virt != call.params.end() && virt->is_object()) {
    target = virtual_target(*virt, call.session.world);
  } else {
    return rpc_error(
        rpc_code::invalid_params,
        call.method + " needs params.project (an app folder) or params.virtual (a store-only app)");
  }
  read_key_kinds(call.params.value("credentials", json()), target.apple_key, target.play_key);
  read_key_misfits(call.params.value("credentials", json()), target.apple_key_not_text, target.play_key_not_text);
  return target;
}

// Google's answer when the Android Publisher API is turned off in the key's Cloud project.
std::string play_api_off_error() {
  const std::string project = "tidewarden-demo-4821";
  const std::string service = "androidpublisher.googleapis.com";
  const std::string title = "Google Play Android Developer API";
  const std::string activation =
      "https://console.developers.google.com/apis/api/" + service + "/overview?project=" + project;
  const std::string message = title + " has not been used in project " + project +
                              " before or it is disabled. Enable it by visiting " + activation +
                              " then retry. If you enabled this API recently, wait a few minutes for the "
                              "action to propagate to our systems and retry.";
  const json error = {
      {"error",
       {{"code", 403},
        {"message", message},
        {"status", "PERMISSION_DENIED"},
        {"details",
         {{{"@type", "type.googleapis.com/google.rpc.ErrorInfo"},
           {"reason", "SERVICE_DISABLED"},
           {"domain", "googleapis.com"},
           {"metadata",
            {{"service", service},
             {"serviceTitle", title},
             {"consumer", "projects/" + project},
             {"activationUrl", activation}}}}}}}}};
  return "Google Play: GET androidpublisher/v3 -> 403 PERMISSION_DENIED: " + error.dump();
}

std::optional<std::string> store_problem(const AppTarget& target, const std::string& store) {
  if (store == "apple") {
    if (!target.on_apple()) return "this app is not on the App Store (no apple section in its config)";
    if (target.apple_key_not_text)
      return "App Store Connect: ASC_P8 is not a private key (a file path instead of the key text?)";
    if (!target.apple_key) {
      return "App Store Connect: no API key came with this request (add one under Studios & accounts)";
    }
    if (!target.game) {
      return "App Store Connect: no app with bundle id " +
             (target.bundle_id.empty() ? target.apple_id : target.bundle_id) + " on this key";
    }
    return std::nullopt;
  }
  if (!target.on_play()) return "this app is not on Google Play (no play section in its config)";
  if (target.play_key_not_text)
    return "Google Play: PLAY_SERVICE_ACCOUNT is not a service account key (a file path instead of the key text?)";
  if (process_faults().play_api_off) return play_api_off_error();
  if (!target.play_key) {
    return "Google Play: no service account key came with this request (add one under Studios & accounts)";
  }
  if (!target.game) return "Google Play: no app with package " + target.package + " on this service account";
  return std::nullopt;
}

}  // namespace standin
