/*
 * Carries out the generic sidecar call in a fixed order: validate the job id, start or reuse the
 * sidecar, and look up the method's kind in its catalogue. It then refuses kinds owned by other
 * commands, restricts the page's params, adds the folder or virtual project and credentials, sends
 * the request, wipes the credentials, and caches qualifying reads. System methods leave right
 * after the params check, with no project, credentials or caching.
 */
#include "sidecar/policy.h"

#include "accounts/profiles.h"
#include "app/state.h"
#include "core/str_cat.h"
#include "sidecar/job_id.h"
#include "sidecar/reads_cache.h"
#include "sidecar/targets.h"

#include <algorithm>

namespace tw {

namespace {

using nlohmann::json;

std::unexpected<CommandError> fail(std::string message) { return std::unexpected(error_from_message(message)); }

// Exact, case-sensitive match; any other kind text gives none.
std::optional<MethodKind> kind_of_text(std::string_view kind) {
  static constexpr std::pair<std::string_view, MethodKind> kinds[] = {
      {"read", MethodKind::read},           {"write", MethodKind::write},     {"system", MethodKind::system},
      {"portfolio", MethodKind::portfolio}, {"session", MethodKind::session}, {"account", MethodKind::account},
      {"owner", MethodKind::owner},
  };
  for (const auto& [text, value] : kinds) {
    if (text == kind) return value;
  }
  return std::nullopt;
}

}  // namespace

// Returns a copy of the first entry with that exact name.
std::optional<MethodInfo> find_method(const std::vector<MethodInfo>& catalogue, std::string_view method) {
  auto it = std::find_if(catalogue.begin(), catalogue.end(), [&](const MethodInfo& m) { return m.method == method; });
  if (it == catalogue.end()) return std::nullopt;
  return *it;
}

std::optional<MethodKind> method_kind(const std::vector<MethodInfo>& catalogue, std::string_view method) {
  auto it = std::find_if(catalogue.begin(), catalogue.end(), [&](const MethodInfo& m) { return m.method == method; });
  if (it == catalogue.end()) return std::nullopt;
  return kind_of_text(it->kind);
}

std::expected<json, CommandError> sidecar_call(AppState& state, const SidecarCallRequest& request) {
  const std::string& method = request.method;
  if (request.job) {
    // The job id is checked before ensure_sidecar, so a bad one fails without starting the
    // sidecar.
    if (auto valid = check_job_id(*request.job); !valid) return std::unexpected(valid.error());
  }
  auto sidecar = ensure_sidecar(state.sidecar);
  if (!sidecar) return std::unexpected(sidecar.error());

  const auto kind = method_kind((*sidecar)->methods(), method);
  if (!kind) return fail(str_cat("unknown method: ", method));
  switch (*kind) {
    case MethodKind::portfolio:
      return fail(str_cat(method, ": use portfolio_status"));
    case MethodKind::session:
      return fail(str_cat(method, " is the host's"));
    case MethodKind::account:
      return fail(str_cat(method, ": use the account commands"));
    default:
      break;
  }

  json params = json::object();
  if (request.params && !request.params->is_null()) {
    if (!request.params->is_object()) return fail("params must be an object");
    params = *request.params;
    // Any name but "args" or "live" is refused, "dryRun" included, so the page cannot turn a dry
    // run off.
    for (const auto& [name, value] : params.items()) {  // byte order of the names
      if (name != "args" && name != "live") return fail(str_cat("param '", name, "' is not allowed from the window"));
    }
  }
  const bool changes = *kind == MethodKind::write || *kind == MethodKind::owner;
  if (changes) params["dryRun"] = true;
  // Taken before the project and credentials are added, so the cache key depends only on the
  // page's args; absent args key as an empty object.
  const json cache_args = params.contains("args") ? params["args"] : json::object();

  const std::optional<std::string>& job = request.job;
  if (*kind == MethodKind::system) return sidecar_request(**sidecar, method, params, job);
  if (!request.project_id) return fail(str_cat(method, " needs a project"));
  const std::string& project_id = *request.project_id;

  bool store_only = false;
  json credentials;
  if (is_store_target_id(project_id)) {
    store_only = true;
    // Store-only apps allow reads and, of the writes, only listing.set.
    if (*kind == MethodKind::owner || (*kind == MethodKind::write && method != "listing.set"))
      return fail("store-only apps are read-only: link a folder to change anything");
    auto target = parse_store_target(project_id);
    if (!target) return fail(target.error());
    auto resolved = resolve_store_app(state, *target);
    if (!resolved) return std::unexpected(resolved.error());
    params["virtual"] = virtual_project_json(*target);
    credentials = std::move(*resolved);
  } else {
    auto resolved = resolve_project(state, project_id);
    if (!resolved) return std::unexpected(resolved.error());
    params["project"] = resolved->project.path;
    // project.inspect is sent without credentials, and the resolved ones are wiped at once.
    if (method != "project.inspect") credentials = std::move(resolved->credentials);
    else cleanse_credentials(resolved->credentials);
  }
  // An empty or non-object credentials value is not sent at all.
  if (credentials.is_object() && !credentials.empty()) params["credentials"] = std::move(credentials);

  auto answer = sidecar_request(**sidecar, method, params, job);
  // Wiped whether or not the request succeeded.
  if (auto it = params.find("credentials"); it != params.end()) cleanse_credentials(*it);
  if (!answer) return answer;

  // Renders and thumbnails of linked folders are never cached; for store-only apps they are.
  const bool uncached_render = !store_only && (method == "project.render" || method == "art.thumb");
  // A failed cache write does not fail the call.
  if (*kind == MethodKind::read && !uncached_render && is_cacheable_read(*answer) && state.cache) {
    (void)put_cached_read(*state.cache, project_id, method, cache_args, *answer, now_timestamp());
  }
  return answer;
}

}  // namespace tw
