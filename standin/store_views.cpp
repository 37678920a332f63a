/*
 * Builds the JSON that describes one app in the portfolio view: its platforms and a summary from
 * its config. When the target has a demo game, the entry adds the game's catalog, and on a live
 * read its releases. portfolio_entry takes one snapshot of the game and passes it to summary_of,
 * check_of and release_entry, so each entry reflects a single state of the world. A store problem
 * replaces that platform's releases with a text under storeErrors.
 */
#include "store_views.h"

#include "timefmt.h"

namespace standin {

namespace {

const Release* live_release(const Game& game, const std::string& store) {
  for (const auto& r : game.releases) {
    if (r.store == store && (r.phase == "live" || r.phase == "rollout" || r.phase == "halted")) return &r;
  }
  return nullptr;
}

// The profile comes from the target, else "game" when there is a demo game. With a game, the apple
// block is rebuilt from the game's ids, replacing the target's.
json summary_of(const AppTarget& target, const Game* game) {
  json summary = {{"name", target.name}};
  if (!target.profile.empty())
    summary["profile"] = target.profile;
  else if (game)
    summary["profile"] = "game";
  if (!target.config_file.empty()) summary["config"] = target.config_file;
  if (target.on_apple()) summary["apple"] = {{"appId", target.apple_id}, {"bundleId", target.bundle_id}};
  if (target.on_play()) summary["play"] = {{"packageName", target.package}};
  if (game) {
    if (target.on_apple()) summary["apple"] = {{"appId", game->apple_id}, {"bundleId", game->bundle_id}};
    json products = json::array(), subscriptions = json::array(), ios = json::array(),
         android = json::array();
    for (const auto& p : game->products) {
      (p.type == "subscription" ? subscriptions : products).push_back(p.id);
      if (p.on_apple) ios.push_back(p.id);
      if (p.on_play) android.push_back(p.id);
    }
    summary["products"] = products.size();
    summary["subscriptions"] = subscriptions.size();
    summary["productIds"] = products;
    summary["subscriptionIds"] = subscriptions;
    summary["catalog"] = {{"ios", ios}, {"android", android}};
    summary["playRelease"] = {{"managedPublishing", false}, {"countries", 177}};
  }
  return summary;
}

json check_of(const AppTarget& target, const Game* game) {
  json problems = json::array(), warnings = json::array();
  // A folder with no config file gets only that problem; the no-store problem is checked only when
  // a config exists.
  if (target.folder && target.config_file.empty()) {
    problems.push_back("no tidewarden.config.ts, .js or .json in this folder");
  } else if (target.folder && !target.on_apple() && !target.on_play()) {
    problems.push_back("the config names no store: add an apple or a play section");
  }
  // Fixed warnings are keyed to the demo games' names.
  if (game && game->name == "Harbor Lights")
    warnings.push_back("tr-TR: the App Store listing has no keywords");
  if (game && game->name == "Kelp Forest Rush")
    warnings.push_back("store/prices.csv is older than the live prices");
  return {{"problems", problems}, {"warnings", warnings}};
}

}  // namespace

std::string play_app_id(const Game& game) {
  // Prefixes the game's apple id, or a fixed filler when that id is empty.
  return "4972000" + (game.apple_id.empty() ? std::string("0000009999") : game.apple_id);
}

json release_entry(const Release& r, const Game& game) {
  json entry = {{"store", r.store},
                {"version", r.version},
                {"build", r.build},
                {"phase", r.phase},
                {"state", r.state},
                {"fraction", r.fraction ? json(*r.fraction) : json(nullptr)},
                {"date", utc_timestamp(r.days_ago)},
                {"pageStaleAt", nullptr}};
  // released counts as public but not as live, so an entry can be public while liveVersion names
  // another release.
  const bool public_now =
      r.phase == "live" || r.phase == "rollout" || r.phase == "halted" || r.phase == "released";
  entry["publicPage"] = public_now;
  // liveVersion is left out when the store has no live, rolling out or halted release.
  if (const Release* live = live_release(game, r.store)) entry["liveVersion"] = live->version;
  if (r.store == "android") {
    entry["track"] = r.track;
    entry["managed"] = false;
  }
  if (!r.phased.empty()) entry["phased"] = {{"state", r.phased}, {"day", r.phased_day}};
  if (!r.reason.empty()) entry["reason"] = r.reason;
  return entry;
}

json portfolio_entry(const AppTarget& target, const std::string& project, bool live, const DemoWorld& world) {
  std::optional<Game> game;
  // The snapshot is held in a local for the whole call, so later world changes do not reach this
  // entry.
  if (target.game) game = world.snapshot(*target.game);
  const Game* g = game ? &*game : nullptr;

  json platforms = json::object();
  if (target.on_apple()) {
    platforms["ios"] = {{"bundleId", g ? g->bundle_id : target.bundle_id},
                        {"ascAppId", g ? g->apple_id : target.apple_id}};
  }
  if (target.on_play()) {
    platforms["android"] = {{"packageName", target.package}};
    if (g) platforms["android"].update({{"appId", play_app_id(*g)}, {"developerId", demo_play_developer_id}});
  }

  json errors = json::array();
  if (target.folder_missing) errors.push_back("app folder not found: " + target.project);
  json all = json::array();
  json store_errors = json::object();
  if (live) {
    // The store names apple and play are passed to store_problem, while the sides ios and android
    // key the output and match Release::store.
    for (const auto& [store, side] : {std::pair{"apple", "ios"}, std::pair{"play", "android"}}) {
      const bool present = std::string(side) == "ios" ? target.on_apple() : target.on_play();
      if (!present) continue;
      if (const auto problem = store_problem(target, store)) {
        store_errors[side] = *problem;
        continue;
      }
      // Releases keep the game's order, with iOS ones before Android ones.
      for (const auto& r : g->releases) {
        if (r.store == side) all.push_back(release_entry(r, *g));
      }
    }
  }
  // at is stamped at each call, so two entries for an unchanged world still differ.
  return {{"project", project},
          {"app", {{"name", target.name}, {"platforms", platforms}}},
          {"summary", summary_of(target, g)},
          {"release", {{"source", live ? "live" : "config"}, {"all", all}, {"storeErrors", store_errors}}},
          {"errors", errors},
          {"check", check_of(target, g)},
          {"at", utc_timestamp()}};
}

}  // namespace standin
