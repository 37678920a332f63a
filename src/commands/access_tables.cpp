/*
 * Builds the host's command permission table. Every command in the three window lists gets an
 * allow- and a deny- permission in one app manifest, "__app-acl__", which sits next to service
 * manifests for core:event and core:window. Three rules then grant each list's allow- permissions,
 * plus event listening, to windows labelled "main", "card" and "menu-*". shell::resolve_access
 * turns the manifests and rules into the table.
 */
#include "commands/access_tables.h"

#include <algorithm>
#include <array>
#include <string>

namespace tw {

namespace {

constexpr std::array<std::string_view, 51> kMain = {
    "account_add_apple", "account_add_play", "account_check", "account_remove", "account_set_play_developer",
    "account_update", "accounts_list", "ai_fix_info", "ai_fix_run", "ai_fix_undo", "app_info", "app_reset",
    "cache_clear", "cache_get", "cache_info", "card_snapshot", "data_reveal", "export_save", "image_pick",
    "job_cancel", "log_webview", "notify", "open_external", "overrides_set", "portfolio_status",
    "price_sheet_pick", "project_add", "project_import_fastlane", "project_init", "project_locate",
    "project_remove", "project_reveal", "project_set_accounts", "projects_list", "settings_set", "sidecar_call",
    "sidecar_status", "state_reset", "store_apps_cached", "store_apps_refresh", "studio_logo", "studio_remove",
    "studio_save", "tools_info", "tools_install", "tools_uninstall", "tray_update", "update_check",
    "update_install", "workspace_get", "write_with_confirm"};
constexpr std::array<std::string_view, 2> kCard = {"card_action", "card_get"};
constexpr std::array<std::string_view, 9> kMenu = {"menu_close",    "menu_close_subs", "menu_dismiss",
                                                   "menu_open_sub", "menu_pin",        "menu_pin_sub",
                                                   "menu_ready",    "menu_select",     "menu_state"};

// Permission names use dashes where command names use underscores: "card_get" gives
// "allow-card-get" and "deny-card-get".
std::string dashed(std::string_view name) {
  std::string out(name);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

// allow-/deny- pairs for each operation of a service.
shell::Manifest service_manifest(std::initializer_list<std::string_view> operations) {
  shell::Manifest m;
  for (auto op : operations) {
    // The allow- entry names the operation in its first list; the deny- entry names it in its
    // second.
    m.permissions.push_back({"allow-" + dashed(op), {std::string(op)}, {}});
    m.permissions.push_back({"deny-" + dashed(op), {}, {std::string(op)}});
  }
  return m;
}

}  // namespace

std::span<const std::string_view> main_window_commands() {
  return kMain;
}
std::span<const std::string_view> card_window_commands() {
  return kCard;
}
std::span<const std::string_view> menu_window_commands() {
  return kMenu;
}

shell::AccessTable build_access_table() {
  std::map<std::string, shell::Manifest, std::less<>> manifests;
  shell::Manifest app;
  // Commands of all three windows share one manifest, so which window may call which is decided
  // only by the rules below.
  for (auto list : {main_window_commands(), card_window_commands(), menu_window_commands()}) {
    for (auto name : list) {
      app.permissions.push_back({"allow-" + dashed(name), {std::string(name)}, {}});
      app.permissions.push_back({"deny-" + dashed(name), {}, {std::string(name)}});
    }
  }
  manifests["__app-acl__"] = std::move(app);
  manifests["core:event"] = service_manifest({"listen", "unlisten", "emit", "emit_to"});
  manifests["core:window"] = service_manifest({"start_dragging"});

  auto allow_all = [](std::span<const std::string_view> names) {
    std::vector<std::string> out;
    for (auto n : names) out.push_back("allow-" + dashed(n));
    return out;
  };
  std::vector<shell::AccessRule> rules;
  auto main = allow_all(main_window_commands());
  // App permissions are named bare; service ones carry their manifest key as a prefix, as in
  // "core:event:allow-listen".
  main.insert(main.end(), {"core:event:allow-listen", "core:event:allow-unlisten"});
  rules.push_back({"main-window", {"main"}, main});
  auto card = allow_all(card_window_commands());
  card.insert(card.end(), {"core:event:allow-listen", "core:event:allow-unlisten"});
  rules.push_back({"card-window", {"card"}, card});
  auto menu = allow_all(menu_window_commands());
  // Only menu windows may start a window drag. No rule grants emit or emit_to.
  menu.insert(menu.end(),
              {"core:event:allow-listen", "core:event:allow-unlisten", "core:window:allow-start-dragging"});
  // One rule covers all menu windows through the label pattern "menu-*".
  rules.push_back({"menu-window", {"menu-*"}, menu});
  return shell::resolve_access(std::move(manifests), rules);
}

}  // namespace tw
