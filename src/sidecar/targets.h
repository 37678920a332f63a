// What a sidecar request about one app is told: the app folder's path or, for a game that
// exists only on the stores, a small virtual project built from its store target
// ("store:ios:<account>:<app id>:<bundle id>;android:<account>:<package>"), plus the key
// texts of the accounts involved. Credential profiles are read after the workspace lock is
// released; an account whose key cannot be read is left out without a message.
#pragma once

#include "commands/error.h"
#include "workspace/records.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct AppState;

struct StoreTarget {
  struct Ios {
    std::string account;
    std::string app_id;
    std::string bundle_id;
    bool operator==(const Ios&) const = default;
  };
  struct Android {
    std::string account;
    std::string package;
    bool operator==(const Android&) const = default;
  };
  std::optional<Ios> ios;
  std::optional<Android> android;
  bool operator==(const StoreTarget&) const = default;
};

// 1 to 155 bytes of ASCII letters, digits, "-" and "."; at least one "."; begins with a
// letter or digit.
bool is_bundle_id(std::string_view text);

bool is_store_target_id(std::string_view project_id);
std::expected<StoreTarget, std::string> parse_store_target(std::string_view text);

struct ResolvedProject {
  Project project;
  nlohmann::json credentials = nlohmann::json::object();
};

std::expected<ResolvedProject, CommandError> resolve_project(AppState& state, std::string_view project_id);
// The credentials object of the target's accounts, after checking their kinds.
std::expected<nlohmann::json, CommandError> resolve_store_app(AppState& state, const StoreTarget& target);
nlohmann::json virtual_project_json(const StoreTarget& target);

// The time stamp text of the current system time.
std::string now_timestamp();

// Folder ids named "project:<id>" in the ignore list, in list order.
std::vector<std::string> ignored_folder_ids(const std::vector<std::string>& ignored);
// Copies of the app folders to read live: not ignored, path an existing directory.
std::vector<Project> live_app_folders(const Workspace& workspace, const std::vector<std::string>& ignored_ids);
std::vector<std::string> folder_paths(const std::vector<Project>& folders);

}  // namespace tw
