// App folders: inspecting one, and starting one from the templates.
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include "app_target.h"
#include "envelope.h"
#include "handlers.h"
#include "session.h"
#include "writes.h"

namespace standin::handlers {

namespace {

namespace fs = std::filesystem;

// Keeps only letters and digits, lowercased; an empty or digit-led result gets an "app" prefix, so
// "2048 Tides!" gives "app2048tides" and "!!!" gives "app".
std::string slug_of(const std::string& name) {
  std::string slug;
  for (unsigned char c : name) {
    if (std::isalnum(c)) slug += static_cast<char>(std::tolower(c));
  }
  if (slug.empty() || std::isdigit(static_cast<unsigned char>(slug.front()))) slug = "app" + slug;
  return slug;
}

json template_config(const std::string& name, const std::string& profile) {
  // One identifier serves as both the Apple bundle id and the Play package name; for example "My
  // App" gives com.example.myapp.
  const std::string id = "com.example." + slug_of(name);
  json config = {{"name", name},
                 {"profile", profile},
                 {"apple", {{"bundleId", id}}},
                 {"play", {{"packageName", id}}},
                 {"listings", {{"en-US", {{"title", name}, {"subtitle", ""}, {"description", ""}}}}},
                 {"products", json::array()}};
  // Only the game and subscription-app profiles add extra sections; the app profile keeps the base
  // config.
  if (profile == "game") config["games"] = {{"leaderboards", json::array()}, {"achievements", json::array()}};
  if (profile == "subscription-app") config["subscriptions"] = json::array();
  return config;
}

// Whole file or nothing: a temporary file beside it, then a rename.
std::optional<std::string> write_new_file(const fs::path& path, const std::string& text) {
  // Unlike write_file in the price handlers, no parent folders are created here; project_init has
  // already checked that the folder exists.
  const fs::path temp =
      path.parent_path() / (".tmp-" + std::to_string(::getpid()) + "-" + path.filename().string());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return "cannot write " + temp.string();
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) {
    fs::remove(temp, ec);
    // A failed rename removes the temporary file, and the error text carries the system's reason.
    return "cannot write " + path.string() + ": " + ec.message();
  }
  return std::nullopt;
}

}  // namespace

Outcome project_inspect(Call& call) {
  const auto project = call.params.find("project");
  if (project == call.params.end() || !project->is_string()) {
    return rpc_error(rpc_code::invalid_params, "project.inspect needs params.project (an app folder)");
  }
  const AppTarget target = folder_target(project->get<std::string>(), call.session.world);
  // A missing folder is a parameter error here, not a failed envelope.
  if (target.folder_missing) return rpc_error(rpc_code::invalid_params, "no folder at " + target.project);
  json answer = {{"ok", true},
                 {"name", target.name},
                 {"profile", target.profile},
                 {"config", target.config_file.empty() ? json(nullptr) : json(target.config_file)}};
  if (target.on_apple()) answer["apple"] = {{"bundleId", target.bundle_id}, {"appId", target.apple_id}};
  if (target.on_play()) answer["play"] = {{"packageName", target.package}};
  // Nests a copy of the answer built so far under "data"; keys added later would not appear in it.
  answer["data"] = answer;
  return answer;
}

Outcome project_init(Call& call) {
  return confirmed_write(call, [&](bool apply, Log& log) -> json {
    // The command text is built before the profile is checked, so a missing profile shows as
    // "--profile ?".
    const std::string command = "tidewarden init --profile " + call.args().value("profile", std::string("?"));
    const auto project = call.params.find("project");
    if (project == call.params.end() || !project->is_string()) {
      return envelope_failed("project.init needs an app folder", command, log);
    }
    // A non-string profile becomes empty and so fails the check below.
    const std::string profile = call.args().value("profile", json()).is_string()
                                    ? call.args()["profile"].get<std::string>()
                                    : std::string{};
    if (profile != "app" && profile != "game" && profile != "subscription-app") {
      return envelope_failed("profile: app, game or subscription-app", command, log);
    }
    const fs::path folder(project->get<std::string>());
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
      return envelope_failed("no folder at " + folder.string(), command, log);

    const AppTarget existing = folder_target(folder.string(), call.session.world);
    // An existing config is never overwritten: in both dry run and apply the call succeeds,
    // reports the file as kept and writes nothing.
    if (!existing.config_file.empty()) {
      log.add("init", "kept: " + existing.config_file + " (existing files are kept)");
      return envelope_ok({{"created", json::array()}, {"kept", {existing.config_file}}}, command, log);
    }
    const std::string file = "tidewarden.config.json";
    // The name comes from folder_target, the same source project.inspect reports.
    const std::string text = template_config(existing.name, profile).dump(2) + "\n";
    if (!apply) {
      log.add("init", "dry run: would create " + file + " (" + profile + " profile)");
      log.add("init", "nothing was written");
      return envelope_ok({{"created", {file}}, {"kept", json::array()}}, command, log);
    }
    // Progress is reported only on the apply path, as its single step.
    call.step(1, 1, "writing " + file);
    if (const auto error = write_new_file(folder / file, text)) return envelope_failed(*error, command, log);
    log.add("init", "created " + file + " (" + profile + " profile)");
    return envelope_ok({{"created", {file}}, {"kept", json::array()}}, command, log);
  });
}

}  // namespace standin::handlers
