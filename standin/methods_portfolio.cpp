// portfolio.status: every app at once. Without "live" only what the folders' configs tell;
// with it, the releases of both stores for the keys that came along.
#include "app_target.h"
#include "handlers.h"
#include "phase_change.h"
#include "session.h"
#include "store_views.h"
#include "timefmt.h"

namespace standin::handlers {

Outcome portfolio_status(Call& call) {
  const json projects = call.params.value("projects", json::array());
  if (!projects.is_array()) return rpc_error(rpc_code::invalid_params, "projects must be a list");
  // Only a JSON true turns live mode on; a string "true" or the number 1 leaves it off.
  const bool live = call.params.value("live", json(false)) == true;
  bool apple_key = false, play_key = false;
  // The key kinds are read once and copied onto every target below, so all apps share the same
  // apple_key and play_key flags.
  read_key_kinds(call.params.value("credentials", json()), apple_key, play_key);

  json apps = json::array();
  const int total = static_cast<int>(projects.size());
  int n = 0;
  // An absent projects list defaults to empty, which gives an ok answer with no apps.
  for (const auto& item : projects) {
    if (call.cancelled()) return cancelled_error();
    AppTarget target;
    std::string key;
    if (item.is_string()) {
      key = item.get<std::string>();
      target = folder_target(key, call.session.world);
    } else if (item.is_object() && item.value("key", json()).is_string() &&
               item.value("virtual", json()).is_object()) {
      key = item["key"].get<std::string>();
      target = virtual_target(item["virtual"], call.session.world);
    } else {
      // One malformed entry fails the whole call, and the entries already built are dropped.
      return rpc_error(rpc_code::invalid_params,
                       "projects: each entry is a folder path or {key, virtual} of a store-only app");
    }
    target.apple_key = apple_key;
    target.play_key = play_key;
    // Each live app on Apple with an Apple key costs 3 quota units, charged before its entry is
    // built.
    if (live && target.on_apple() && apple_key) call.session.spend_apple_quota(3);
    call.step(++n, total, target.name + (live ? ": reading both stores" : ": reading the config"));
    apps.push_back(portfolio_entry(target, key, live, call.session.world));
  }
  // Runs once after all entries, and only in live mode.
  if (live) after_live_portfolio(call.session);
  return json{{"ok", true}, {"apps", std::move(apps)}, {"at", utc_timestamp()}};
}

}  // namespace standin::handlers
