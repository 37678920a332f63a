// App folders: a game's source folder holding a tidewarden config. The shared steps of the
// commands that bring folders in (the config check, the add step with its inspection through
// the sidecar, the CLI pin of package.json) and the two JSON forms of a folder.
#pragma once

#include "commands/error.h"
#include "workspace/records.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

struct AppState;

inline constexpr std::string_view kAlreadyListed = "this folder is already in the list";
inline constexpr std::string_view kAlreadyConfigured = "this folder already has a tidewarden config: add it instead";
inline constexpr std::string_view kBadInitProfile = "profile: app, game or subscription-app";

// "app", "game" or "subscription-app", compared exactly.
bool is_init_profile(std::string_view profile);

// True when tidewarden.config.ts, .js or .json in the folder is a regular file (links followed).
bool has_project_config(const std::filesystem::path& folder);

// {id, path, name, playAccount, appleAccount, added}.
nlohmann::ordered_json write_project_json(const Project& project);

// The view's extra members: whether the folder cannot be examined, and the tool version its
// package.json pins when that differs from this program's.
struct CliPin {
  bool missing = false;
  std::optional<std::string> pin;
};
CliPin read_cli_pin(const Project& project);
// The pin rule on a package.json text.
std::optional<std::string> cli_pin_of_package(std::string_view package_json);

// write_project_json plus `missing` and `tidewardenPin`.
nlohmann::ordered_json write_project_view(const Project& project, const CliPin& pin);

// Adds the folder: refuses a listed path, asks the sidecar for the app's name, appends a new
// record, saves, and merges the list into the registry file (the list is checked again just
// before the append, since the inspection ran without the lock).
std::expected<Project, CommandError> add_app_folder(AppState& state, const std::filesystem::path& folder);

}  // namespace tw
