// The generic read command: the page names a sidecar method, the app and the method's own
// parameters; the host refuses methods that belong to other commands, lets the page set only
// "args" and "live", turns every change into a dry run, adds the folder or virtual project
// and the key texts itself, and keeps successful reads in the reads cache.
#pragma once

#include "commands/error.h"
#include "sidecar/client.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct AppState;

enum class MethodKind { read = 0, write = 1, system = 2, portfolio = 3, session = 4, account = 5, owner = 6 };

// The first catalogue entry of that exact name decides; an unknown kind text is none.
std::optional<MethodKind> method_kind(const std::vector<MethodInfo>& catalogue, std::string_view method);
std::optional<MethodInfo> find_method(const std::vector<MethodInfo>& catalogue, std::string_view method);

struct SidecarCallRequest {
  std::string method;
  std::optional<std::string> project_id;
  std::optional<nlohmann::json> params;  // none or null: an empty object
  std::optional<std::string> job;
};

// Everything after the caller guard, in the command's order of checks.
std::expected<nlohmann::json, CommandError> sidecar_call(AppState& state, const SidecarCallRequest& request);

}  // namespace tw
