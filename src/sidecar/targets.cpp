/*
 * Turns a project id or a store target into what a sidecar request needs: a copy of the project or
 * a checked store target, plus a credentials object built from the linked accounts' secrets. Each
 * resolver looks things up while holding the workspace lock, copies what it needs, and releases
 * the lock before any secret is read through `add_account_keys`. `parse_store_target` accepts only
 * ';'-separated iOS and Android entries of exact shapes, at most one of each. The folder helpers
 * keep only the projects that are not ignored and whose paths exist as directories.
 */
#include "sidecar/targets.h"

#include "accounts/profiles.h"
#include "app/state.h"
#include "core/ids.h"
#include "core/str_cat.h"
#include "core/timefmt.h"
#include "workspace/store_app_key.h"

#include <algorithm>
#include <system_error>

namespace tw {

namespace {

using nlohmann::json;

// Keeps every piece, empty ones included: "a;;b" gives "a", "", "b"; an empty text or a trailing
// separator gives an empty piece. So "store:" with nothing after it yields one empty entry, which
// the parser rejects.
std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(at, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// ASCII ranges only, so the result does not depend on the locale the way isalnum can.
bool letter_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Adds the keys of an account that can be read; any failure leaves that store's keys out.
void add_account_keys(AppState& state, const std::optional<std::string>& account_id, json& credentials) {
  // A project with no linked account adds nothing and is not an error.
  if (!account_id) return;
  auto secret = read_account_secret(state, *account_id);
  // A secret that cannot be read is skipped; keys already added by an earlier account stay in
  // `credentials`.
  if (secret) add_secret_env(*secret, credentials);
}

// Returns the first account whose id matches. The pointer points into `ws.accounts`, so it is
// valid only while the workspace stays locked and unchanged.
const Account* find_account(const Workspace& ws, std::string_view id) {
  auto it = std::find_if(ws.accounts.begin(), ws.accounts.end(), [&](const Account& a) { return a.id == id; });
  return it == ws.accounts.end() ? nullptr : &*it;
}

}  // namespace

bool is_bundle_id(std::string_view text) {
  // The length and first-character checks run before the full scan. An id with no '.' at all, such
  // as "abc", is rejected.
  if (text.empty() || text.size() > 155 || !letter_or_digit(text.front())) return false;
  if (text.find('.') == std::string_view::npos) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return letter_or_digit(c) || c == '-' || c == '.'; });
}

bool is_store_target_id(std::string_view project_id) {
  return project_id.size() >= 6 && project_id.starts_with("store:");
}

std::expected<StoreTarget, std::string> parse_store_target(std::string_view text) {
  // The prefix check also guarantees at least 6 characters, so `substr(6)` below cannot run past
  // the end.
  if (!is_store_target_id(text)) return std::unexpected(std::string("store target: store:..."));
  const std::string_view rest = text.substr(6);
  if (rest.size() > 400) return std::unexpected(std::string("store target: too long"));
  StoreTarget target;
  // Every entry must be exactly one of the two forms. A second iOS entry fails because
  // `target.ios` is already set, so "ios:a:1:x.y;ios:b:2:x.z" is rejected at its second part.
  for (std::string_view entry : split(rest, ';')) {
    const auto fields = split(entry, ':');
    bool accepted = false;
    if (fields.size() == 4 && fields[0] == "ios" && !target.ios && is_record_id(fields[1]) &&
        is_ios_app_id(fields[2]) && is_bundle_id(fields[3])) {
      target.ios = StoreTarget::Ios{std::string(fields[1]), std::string(fields[2]), std::string(fields[3])};
      accepted = true;
    } else if (fields.size() == 3 && fields[0] == "android" && !target.android && is_record_id(fields[1]) &&
               is_android_package(fields[2])) {
      target.android = StoreTarget::Android{std::string(fields[1]), std::string(fields[2])};
      accepted = true;
    }
    // One unrecognised entry fails the whole parse, and the error quotes that entry.
    if (!accepted) return std::unexpected(str_cat("store target: bad part '", entry, "'"));
  }
  return target;
}

std::expected<ResolvedProject, CommandError> resolve_project(AppState& state, std::string_view project_id) {
  ResolvedProject resolved;
  {
    // The lock is scoped to this block. The project is copied out so that the secret reads below
    // run without holding it.
    auto held = lock_workspace(state.workspace);
    if (!held) return std::unexpected(held.error());
    const auto& projects = (*held)->projects;
    auto it = std::find_if(projects.begin(), projects.end(), [&](const Project& p) { return p.id == project_id; });
    if (it == projects.end()) return std::unexpected(error_from_message("unknown project"));
    resolved.project = *it;
  }
  // The Apple keys and then the Play keys go into the same object.
  add_account_keys(state, resolved.project.apple_account, resolved.credentials);
  add_account_keys(state, resolved.project.play_account, resolved.credentials);
  return resolved;
}

std::expected<json, CommandError> resolve_store_app(AppState& state, const StoreTarget& target) {
  {
    // Both kind checks run before any secret is read. A missing account and an account of the
    // wrong kind fail with the same message.
    auto held = lock_workspace(state.workspace);
    if (!held) return std::unexpected(held.error());
    if (target.ios) {
      const Account* account = find_account(**held, target.ios->account);
      if (!account || account->kind != AccountKind::apple)
        return std::unexpected(error_from_message("store app: not an App Store Connect account"));
    }
    if (target.android) {
      const Account* account = find_account(**held, target.android->account);
      if (!account || account->kind != AccountKind::play)
        return std::unexpected(error_from_message("store app: not a Google Play account"));
    }
  }
  // A target with neither platform returns an empty object.
  json credentials = json::object();
  if (target.ios) add_account_keys(state, target.ios->account, credentials);
  if (target.android) add_account_keys(state, target.android->account, credentials);
  return credentials;
}

json virtual_project_json(const StoreTarget& target) {
  json out = json::object();
  // The name is the iOS bundle id when there is one, else the Android package, else an empty
  // string.
  out["name"] = target.ios ? target.ios->bundle_id : target.android ? target.android->package : std::string();
  if (target.ios) out["apple"] = {{"bundleId", target.ios->bundle_id}, {"appId", target.ios->app_id}};
  if (target.android) out["play"] = {{"packageName", target.android->package}};
  return out;
}

std::string now_timestamp() { return utc_timestamp_now(); }

std::vector<std::string> ignored_folder_ids(const std::vector<std::string>& ignored) {
  std::vector<std::string> ids;
  for (const std::string& key : ignored) {
    // "project:" is 8 characters long. Keys without that prefix are skipped, and a bare "project:"
    // yields an empty id.
    if (key.size() >= 8 && key.starts_with("project:")) ids.push_back(key.substr(8));
  }
  return ids;
}

std::vector<Project> live_app_folders(const Workspace& workspace, const std::vector<std::string>& ignored_ids) {
  std::vector<Project> out;
  for (const Project& project : workspace.projects) {
    // A linear search per project, comparing ids exactly.
    if (std::find(ignored_ids.begin(), ignored_ids.end(), project.id) != ignored_ids.end()) continue;
    std::error_code ec;
    // With the `error_code` overload, a missing or unreadable path counts as "not a directory"
    // instead of throwing.
    if (!std::filesystem::is_directory(project.path, ec)) continue;
    out.push_back(project);
  }
  return out;
}

std::vector<std::string> folder_paths(const std::vector<Project>& folders) {
  std::vector<std::string> paths;
  paths.reserve(folders.size());
  for (const Project& p : folders) paths.push_back(p.path);
  return paths;
}

}  // namespace tw
