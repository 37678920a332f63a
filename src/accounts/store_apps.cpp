/*
 * Lists the store apps each account can reach by combining two sources: the registry file's
 * `storeApps` entries, which are checked and deduplicated, and the sidecar's `apps.list` answer,
 * which is saved in the reads cache under the account's project. `store_apps_refresh` gets the
 * account's credentials, queries the sidecar and caches the raw answer. `store_apps_cached`
 * rebuilds every account's view from the cache alone. Both merge in registered apps through
 * `store_apps_view`. The workspace lock is held only in short scopes and never across the sidecar
 * request or cache access.
 */
#include "accounts/store_apps.h"

#include "accounts/profiles.h"
#include "accounts/registry.h"
#include "app/state.h"
#include "core/text.h"
#include "core/timefmt.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace tw {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// A string member that is not blank: its trimmed text.
std::optional<std::string> text_member(const json& object, const char* key) {
  // A member that is missing, is not a string, or is only white space gives none.
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  std::string_view trimmed = trim_white_space(it->get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// Needs at least one dot and only ASCII letters, digits, dots or underscores, so "com.example_app"
// passes while "app", "com.ex-app" and "" fail.
bool is_package_name(std::string_view id) {
  return id.find('.') != std::string_view::npos && std::all_of(id.begin(), id.end(), [](unsigned char c) {
           return std::isalnum(c) || c == '.' || c == '_';
         });
}

// Six to twelve ASCII digits: "1234567" passes, "12345" and "12a4567" fail.
bool is_apple_app_id(std::string_view id) {
  return id.size() >= 6 && id.size() <= 12 &&
         std::all_of(id.begin(), id.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string store_apps_project(std::string_view account_id) { return "acct:" + std::string(account_id); }

std::vector<StoreAppEntry> read_registry_store_apps(const std::filesystem::path& registry) {
  std::vector<StoreAppEntry> entries;
  RegistryDocument doc = read_registry_document(registry);
  if (doc.state != RegistryDocument::State::readable) return entries;
  auto apps = doc.root.find("storeApps");
  if (apps == doc.root.end() || !apps->is_array()) return entries;
  std::set<std::pair<std::string, std::string>> seen;
  for (const json& element : *apps) {
    if (!element.is_object()) continue;
    auto store = text_member(element, "store");
    auto app_id = text_member(element, "appId");
    if (!store || !app_id) continue;
    if (*store == "play") {
      if (!is_package_name(*app_id)) continue;
    } else if (*store == "apple") {
      if (!is_apple_app_id(*app_id)) continue;
    } else {
      continue;
    }
    // When a (store, appId) pair repeats, the first element is kept and later ones are skipped.
    if (!seen.insert({*store, *app_id}).second) continue;
    StoreAppEntry entry;
    entry.store = *store;
    entry.app_id = *app_id;
    entry.bundle_id = text_member(element, "bundleId");
    // A play app's package name doubles as its bundle id. An apple entry without one stays none
    // and becomes "" in the view.
    if (!entry.bundle_id && *store == "play") entry.bundle_id = *app_id;
    // An entry without a name is shown under its app id.
    entry.name = text_member(element, "name").value_or(*app_id);
    entry.account = text_member(element, "account");
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::optional<json> store_apps_view(const std::vector<Account>& accounts, const Account& account,
                                    std::optional<json> saved, const std::vector<StoreAppEntry>& entries,
                                    std::string_view at) {
  // An entry with no `account` belongs to this account only when it is the sole account of its
  // kind. With two apple accounts, unassigned apple entries appear under neither.
  const bool sole = std::count_if(accounts.begin(), accounts.end(),
                                  [&](const Account& a) { return a.kind == account.kind; }) == 1;
  const bool apple = account.kind == AccountKind::apple;
  const std::string word = apple ? "apple" : "play";
  std::vector<const StoreAppEntry*> selected;
  for (const StoreAppEntry& entry : entries) {
    if (entry.store != word) continue;
    bool belongs = entry.account ? account.profile == *entry.account : sole;
    if (belongs) selected.push_back(&entry);
  }
  // With nothing registered, the saved read is passed through untouched, including none.
  if (selected.empty()) return saved;

  json view;
  // A saved non-null value is completed in place. A saved null starts from an empty object. With
  // no saved read at all, a fresh skeleton stamped with `at` is built.
  if (saved && !saved->is_null()) {
    view = std::move(*saved);
  } else if (saved) {
    view = json::object();
  } else {
    view = {{"store", apple ? "ios" : "android"}, {"apps", json::array()}, {"warnings", json::array()}, {"at", at}};
  }
  // A saved value that is not an object has no place for apps: the registered ones stand alone.
  if (!view.is_object()) view = json::object();
  if (!view.contains("apps") || !view["apps"].is_array()) view["apps"] = json::array();
  // Ids already in the store's answer are collected so that a registered app with the same id is
  // not added twice. Matching is by id only.
  std::set<std::string> ids;
  for (const json& app : view["apps"]) {
    if (app.is_object() && app.contains("id") && app["id"].is_string()) ids.insert(app["id"].get<std::string>());
  }
  for (const StoreAppEntry* entry : selected) {
    if (ids.contains(entry->app_id)) continue;
    // Fields a registry entry cannot supply are null, and `registered: true` marks apps that came
    // from the registry.
    ordered_json registered = ordered_json::object();
    registered["store"] = apple ? "ios" : "android";
    registered["id"] = entry->app_id;
    registered["bundleId"] = entry->bundle_id.value_or("");
    registered["name"] = entry->name;
    registered["platforms"] = ordered_json::array({apple ? "IOS" : "ANDROID"});
    registered["sku"] = nullptr;
    registered["primaryLocale"] = nullptr;
    registered["latest"] = nullptr;
    registered["icon"] = nullptr;
    registered["registered"] = true;
    view["apps"].push_back(json(registered));
  }
  return view;
}

ordered_json write_cached_read(const json& value, std::string_view at) {
  ordered_json out = ordered_json::object();
  out["value"] = value;
  out["at"] = std::string(at);
  return out;
}

std::expected<json, CommandError> account_credentials(AppState& state, std::string_view account_id) {
  {
    auto held = lock_workspace(state.workspace);
    if (!held) return std::unexpected(held.error());
    // Only the account's existence is checked under the lock. The lock is released before the
    // profile's secret is read.
    const auto& accounts = (*held)->accounts;
    if (std::none_of(accounts.begin(), accounts.end(), [&](const Account& a) { return a.id == account_id; }))
      return std::unexpected(error_from_message("unknown account"));
  }
  auto secret = read_account_secret(state, account_id);
  if (!secret) return std::unexpected(error_from_message(secret.error()));
  json credentials = json::object();
  add_secret_env(*secret, credentials);
  return credentials;
}

std::expected<ordered_json, CommandError> store_apps_refresh(AppState& state, const std::string& id,
                                                             const std::optional<std::string>& job) {
  auto credentials = account_credentials(state, id);
  if (!credentials) return std::unexpected(credentials.error());
  bool icons = true;
  {
    auto held = lock_workspace(state.workspace);
    if (!held) {
      // The `Wipe` guard does not exist yet, so the credentials must be cleansed by hand on this
      // return.
      cleanse_credentials(*credentials);
      return std::unexpected(held.error());
    }
    icons = (*held)->settings.refresh.icons;
  }
  json params = {{"credentials", std::move(*credentials)}, {"args", {{"icons", icons}}}};
  // From here on, every return path cleanses the credentials held inside `params`.
  struct Wipe {
    json& value;
    ~Wipe() { cleanse_credentials(value["credentials"]); }
  } wipe{params};
  auto sidecar = ensure_sidecar(state.sidecar);
  if (!sidecar) return std::unexpected(sidecar.error());
  std::optional<std::string_view> job_view;
  if (job) job_view = *job;
  auto result = sidecar_request(**sidecar, "apps.list", params, job_view);
  if (!result) return std::unexpected(result.error());
  const std::string at = utc_timestamp_now();
  // The raw sidecar answer is cached, not the merged view, so later cached reads merge against the
  // registry as it is at that time. A failed save fails the whole refresh.
  if (auto put = put_cached_read(*state.cache, store_apps_project(id), "apps.list", json::object(), *result, at); !put)
    return std::unexpected(error_from_message(put.error()));
  json value = *result;
  {
    auto held = lock_workspace(state.workspace);
    if (!held) return std::unexpected(held.error());
    const auto& accounts = (*held)->accounts;
    auto account = std::find_if(accounts.begin(), accounts.end(), [&](const Account& a) { return a.id == id; });
    // If the account was removed during the request, the unmerged answer is returned.
    if (account != accounts.end()) {
      if (auto view = store_apps_view(accounts, *account, *result, read_registry_store_apps(state.registry_path), at))
        value = std::move(*view);
    }
  }
  return write_cached_read(value, at);
}

std::expected<ordered_json, CommandError> store_apps_cached(AppState& state) {
  std::vector<Account> accounts;
  {
    auto held = lock_workspace(state.workspace);
    if (!held) return std::unexpected(held.error());
    // The accounts are copied so that cache reads run without holding the workspace lock.
    accounts = (*held)->accounts;
  }
  const std::vector<StoreAppEntry> entries = read_registry_store_apps(state.registry_path);
  ordered_json answer = ordered_json::array();
  for (const Account& account : accounts) {
    auto saved = get_cached_read(*state.cache, store_apps_project(account.id), "apps.list", json::object());
    // One failed cache read aborts the whole list.
    if (!saved) return std::unexpected(error_from_message(saved.error()));
    std::optional<json> value;
    std::string at;
    if (*saved) {
      value = (*saved)->value;
      at = (*saved)->at;
    } else {
      // With nothing saved, a view built only from registered apps is stamped with the current
      // time.
      at = utc_timestamp_now();
    }
    auto view = store_apps_view(accounts, account, std::move(value), entries, at);
    ordered_json item = ordered_json::object();
    item["account"] = account.id;
    // `entry` is null when the account has neither a saved read nor a registered app.
    item["entry"] = view ? write_cached_read(*view, at) : ordered_json(nullptr);
    answer.push_back(std::move(item));
  }
  return answer;
}

}  // namespace tw
