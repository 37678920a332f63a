#include "accounts/app_folders.h"

#include "accounts/registry.h"
#include "app/state.h"
#include "core/ids.h"
#include "core/text.h"
#include "core/timefmt.h"
#include "core/utf8.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

namespace tw {

namespace {

using nlohmann::ordered_json;

constexpr std::string_view kProgramVersion = TIDEWARDEN_VERSION;

ordered_json optional_text(const std::optional<std::string>& value) {
  return value ? ordered_json(*value) : ordered_json(nullptr);
}

bool is_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}


}  // namespace

bool is_init_profile(std::string_view profile) {
  return profile == "app" || profile == "game" || profile == "subscription-app";
}

bool has_project_config(const std::filesystem::path& folder) {
  for (const char* name : {"tidewarden.config.ts", "tidewarden.config.js", "tidewarden.config.json"}) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(folder / name, ec)) return true;
  }
  return false;
}

ordered_json write_project_json(const Project& project) {
  ordered_json out = ordered_json::object();
  out["id"] = project.id;
  out["path"] = project.path;
  out["name"] = project.name;
  out["playAccount"] = optional_text(project.play_account);
  out["appleAccount"] = optional_text(project.apple_account);
  out["added"] = project.added;
  return out;
}

std::optional<std::string> cli_pin_of_package(std::string_view package_json) {
  auto root = nlohmann::json::parse(package_json, nullptr, /*allow_exceptions=*/false);
  if (!root.is_object()) return std::nullopt;
  std::optional<std::string> raw;
  for (const char* group : {"devDependencies", "dependencies"}) {
    auto deps = root.find(group);
    if (deps == root.end() || !deps->is_object()) continue;
    auto entry = deps->find("tidewarden");
    if (entry == deps->end() || !entry->is_string()) continue;
    raw = entry->get<std::string>();
    break;
  }
  if (!raw) return std::nullopt;
  std::string_view version = trim_white_space(*raw);
  while (!version.empty() && (version.front() == '^' || version.front() == '~' || version.front() == '=' ||
                              version.front() == 'v'))
    version.remove_prefix(1);
  if (std::count(version.begin(), version.end(), '.') != 2) return std::nullopt;
  std::size_t start = 0;
  for (int part = 0; part < 3; ++part) {
    std::size_t end = version.find_first_of(".-", start);
    if (end == std::string_view::npos) end = version.size();
    if (!is_digits(version.substr(start, end - start))) return std::nullopt;
    start = end + 1;
  }
  if (version == kProgramVersion) return std::nullopt;
  return raw;
}

CliPin read_cli_pin(const Project& project) {
  CliPin pin;
  const std::filesystem::path folder(project.path);
  struct stat info;
  pin.missing = ::stat(folder.c_str(), &info) != 0;
  std::ifstream in(folder / "package.json", std::ios::binary);
  if (!in) return pin;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!is_valid_utf8(text)) return pin;
  pin.pin = cli_pin_of_package(text);
  return pin;
}

ordered_json write_project_view(const Project& project, const CliPin& pin) {
  ordered_json out = write_project_json(project);
  out["missing"] = pin.missing;
  out["tidewardenPin"] = optional_text(pin.pin);
  return out;
}

std::expected<Project, CommandError> add_app_folder(AppState& state, const std::filesystem::path& folder) {
  const std::string path = lossy_utf8(folder.string());
  auto listed = [&](const Workspace& ws) {
    return std::any_of(ws.projects.begin(), ws.projects.end(), [&](const Project& p) { return p.path == path; });
  };
  {
    auto held = lock_workspace(state.workspace);
    if (!held) return std::unexpected(held.error());
    if (listed(**held)) return std::unexpected(error_from_message(kAlreadyListed));
  }
  auto sidecar = ensure_sidecar(state.sidecar);
  if (!sidecar) return std::unexpected(sidecar.error());
  auto answer = sidecar_request(**sidecar, "project.inspect", nlohmann::json{{"project", path}});
  if (!answer) return std::unexpected(answer.error());
  auto id = new_record_id();
  if (!id) return std::unexpected(error_from_message(id.error()));
  Project project;
  project.id = std::move(*id);
  project.path = path;
  project.name = "?";
  if (answer->is_object()) {
    auto name = answer->find("name");
    if (name != answer->end() && name->is_string()) project.name = name->get<std::string>();
  }
  project.added = utc_timestamp_now();

  auto held = change_workspace(state.workspace, state.data_dir, [&](Workspace& ws) -> ChangeOutcome {
    // Another add of the same folder may have finished while the sidecar was asked.
    if (listed(ws)) return std::unexpected(error_from_message(kAlreadyListed));
    ws.projects.push_back(project);
    return {};
  });
  if (!held) return std::unexpected(held.error());
  sync_registry_projects(state.registry_path, **held, {});
  return project;
}

}  // namespace tw
