// Growth and game services of a demo game: analytics.compare (daily store traffic kept in
// the folder's snapshots, next to the listing changes committed to git) and games.status
// (Game Center and Play Games Services against the config's leaderboards and achievements).
#include <cmath>
#include <filesystem>
#include <string>

#include "app_target.h"
#include "envelope.h"
#include "handlers.h"
#include "session.h"
#include "timefmt.h"
#include "writes.h"

namespace standin::handlers {

namespace {


// Traffic that follows a weekly wave and steps up after the listing change 10 days ago.
int traffic(std::size_t game, int days_ago, int base) {
  // Day-to-day swing of ±15% from a sine of the day offset, shifted per game index. For example,
  // game 0 at day 0 gives a wave of 1.0.
  const double wave = 1.0 + 0.15 * std::sin(days_ago * 0.9 + static_cast<double>(game));
  // Days 0 to 9 get a 12% lift, which lines up with the listing event dated 10 days ago.
  const double step = days_ago < 10 ? 1.12 : 1.0;
  // Scales by 1 + 0.2 per game index and rounds to the nearest integer. For example, game 0, day
  // 0, base 1800 gives 1800 × 1.0 × 1.12 × 1.0 = 2016.
  return static_cast<int>(std::lround(base * wave * step * (1.0 + 0.2 * static_cast<double>(game))));
}

}  // namespace

// Counts regular `.json` files directly inside `folder/.tidewarden/analytics`, without descending
// into subfolders. A missing folder sets `ec` and gives 0.
std::size_t analytics_snapshots(const std::string& folder) {
  std::size_t n = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(std::filesystem::path(folder) / ".tidewarden" / "analytics", ec), end;
       !ec && it != end; it.increment(ec)) {
    // The boolean converts to 1 or 0, so each match adds one.
    n += it->is_regular_file() && it->path().extension() == ".json";
  }
  return n;
}

Outcome analytics_compare(Call& call) {
  auto target = resolve_target(call);
  if (!target) return std::unexpected(target.error());
  const std::string command = "tidewarden analytics compare";
  Log log;
  // Traffic is derived from the game index, so a target without a game has nothing to show.
  if (!target->game) return envelope_failed("no snapshots in .tidewarden/analytics yet", command, log);
  // An app folder has data only once a snapshot was taken into it.
  if (target->folder && analytics_snapshots(target->project) == 0)
    return envelope_failed("no snapshots in .tidewarden/analytics yet: take one with analytics snapshot", command, log);
  const std::size_t game = *target->game;
  json apple = json::array();
  json play = json::array();
  // Builds 28 days, oldest first (27 down to 0), so each series reads in date order. A store gets
  // a series only when the target is on it.
  for (int ago = 27; ago >= 0; --ago) {
    if (target->on_apple()) {
      const int impressions = traffic(game, ago, 1800);
      // Downloads are 6% with integer division, which truncates: 2016 × 6 / 100 gives 120.
      apple.push_back({{"date", utc_date(ago)}, {"impressions", impressions}, {"downloads", impressions * 6 / 100}});
    }
    if (target->on_play()) {
      const int visitors = traffic(game, ago, 950);
      // Acquisitions are 27% of visitors, truncated the same way.
      play.push_back({{"date", utc_date(ago)}, {"visitors", visitors}, {"acquisitions", visitors * 27 / 100}});
    }
  }
  const json event = {{"date", utc_date(10)},
                      {"subject", "Listing: new first screenshot and subtitle"},
                      {"commit", "3f9c2e1"},
                      {"files", {"store/appstore.md", "store/play.md"}}};
  json effects = json::array();
  // Fixed before and after conversions for each store the target is on. The 14 and 10 day windows
  // match the event dated 10 days back.
  if (target->on_apple())
    effects.push_back({{"store", "apple"}, {"event", event}, {"before", {{"conversion", 0.058}}},
                       {"after", {{"conversion", 0.064}}}, {"daysBefore", 14}, {"daysAfter", 10}});
  if (target->on_play())
    effects.push_back({{"store", "play"}, {"event", event}, {"before", {{"conversion", 0.262}}},
                       {"after", {{"conversion", 0.281}}}, {"daysBefore", 14}, {"daysAfter", 10}});
  log.add("analytics", target->name + ": 3 snapshots, 28 days");
  // For a folder this is the real count of snapshot files, which the check above has already made
  // non-zero; otherwise it is fixed at 3.
  const std::size_t taken = target->folder ? analytics_snapshots(target->project) : 3;
  return envelope_ok({{"snapshots", taken},
                      {"since", utc_date(27)},
                      {"series", {{"apple", apple}, {"play", play}}},
                      {"effects", effects},
                      {"errors", json::object()}},
                     command, log);
}

Outcome games_status(Call& call) {
  auto target = resolve_target(call);
  if (!target) return std::unexpected(target.error());
  const std::string command = "tidewarden games status";
  Log log;
  if (!target->game) return envelope_failed("games: no demo game with this identity", command, log);
  // `g` is a local copy of the game, so the sync flags read below are those at the time of this
  // call.
  const Game g = call.session.world.snapshot(*target->game);
  const json config = {{"leaderboards", 2}, {"achievements", 3}};
  json data = json::object();
  if (target->on_apple()) {
    // Each store block appears only when the target is on that store. Without the store's key the
    // block holds only an `error` field, which the sync loop below skips.
    data["apple"] = target->apple_key
                        ? json{{"enabled", true}, {"capability", true}, {"versionEnabled", nullptr},
                               {"version", g.releases.empty() ? "" : g.releases.front().version},
                               {"leaderboards", 2}, {"achievements", 2}, {"config", config},
                               {"changes", {"create achievement first_light"}}}
                        : json{{"error", "App Store Connect: no API key came with this request"}};
  }
  if (target->on_play()) {
    data["play"] = target->play_key
                       ? json{{"appId", "8812345" + std::to_string(*target->game)},
                              {"resource", "app_id"}, {"leaderboards", 1}, {"achievements", 3}, {"config", config},
                              {"changes", {"create leaderboard weekly_best"}}}
                       : json{{"error", "Google Play: no service account key came with this request"}};
  }
  // Builds one store's plan for an item: an action such as keep, create or update, and the fields
  // it would change.
  const auto plan = [](const char* action, json changed) { return json{{"action", action}, {"changed", changed}}; };
  // Four fixed items from the config, each with the plan each store would need before any sync.
  data["items"] = json::array({
      {{"kind", "leaderboard"}, {"id", "high_score"}, {"name", "High score"}, {"points", nullptr}, {"hidden", false},
       {"locales", {"en-US", "tr-TR"}}, {"ios", true}, {"android", true},
       {"apple", plan("keep", json::array())}, {"play", plan("keep", json::array())}},
      {{"kind", "leaderboard"}, {"id", "weekly_best"}, {"name", "Weekly best"}, {"points", nullptr}, {"hidden", false},
       {"locales", {"en-US"}}, {"ios", true}, {"android", true},
       {"apple", plan("keep", json::array())}, {"play", plan("create", json::array({"name"}))}},
      {{"kind", "achievement"}, {"id", "first_light"}, {"name", "First light"}, {"points", 10}, {"hidden", false},
       {"locales", {"en-US", "tr-TR"}}, {"ios", true}, {"android", true},
       {"apple", plan("create", json::array({"name", "points"}))}, {"play", plan("keep", json::array())}},
      {{"kind", "achievement"}, {"id", "night_owl"}, {"name", "Night owl"}, {"points", 25}, {"hidden", true},
       {"locales", {"en-US"}}, {"ios", true}, {"android", true},
       {"apple", plan("update", json::array({"points"}))}, {"play", plan("keep", json::array())}},
  });
  // A confirmed sync brings that store in step with the config: every item kept, nothing pending.
  for (auto& item : data["items"]) {
    // A synced flag overrides that store's plan to keep, with nothing changed.
    if (g.game_center_synced) item["apple"] = plan("keep", json::array());
    if (g.play_games_synced) item["play"] = plan("keep", json::array());
    // This runs for every item whether or not the store is synced, so each apple plan carries a
    // single en-US keep locale.
    item["apple"]["locales"] = json::array({{{"locale", "en-US"}, {"action", "keep"}}});
  }
  // For each synced store, the counts are set to the config's and pending changes are cleared.
  for (const auto& [store, synced] : {std::pair{"apple", g.game_center_synced}, std::pair{"play", g.play_games_synced}}) {
    // The `contains` checks come first because indexing a non-const json with a missing key would
    // insert it. That would create a block for a store the target is not on.
    if (!synced || !data.contains(store) || data[store].contains("error")) continue;
    data[store]["leaderboards"] = config["leaderboards"];
    data[store]["achievements"] = config["achievements"];
    data[store]["changes"] = json::array();
  }
  // Findings, links and the locale map are the same for every game and every sync state.
  data["findings"] = json::array({{{"id", "gc-version"}, {"store", "apple"}, {"level", "warn"},
                                   {"msg", "Game Center is not switched on for the next version yet"},
                                   {"fix", "It is switched on when the version is submitted."}}});
  data["links"] = json::array({{{"label", "Play Console: Play Games Services"},
                                {"url", "https://play.google.com/console/developers"}}});
  data["localeMap"] = {{"configured", {{"en-US", "en-US"}, {"tr-TR", "tr"}}},
                       {"suggested", json::array({{{"id", "tr"}, {"from", "tr-TR"}, {"to", "tr"}}})}};
  log.add("games", g.name + ": 2 leaderboards, 3 achievements in the config");
  return envelope_ok(std::move(data), command, log);
}

// A sync brings one store's game services in step with the config; nothing is submitted or
// published. The dry run lists what would change; afterwards games.status shows it in step.
Outcome games_sync(Call& call) {
  auto target = resolve_target(call);
  if (!target) return std::unexpected(target.error());
  // Only `apple.game_center` selects Game Center; any other method name selects the Play side.
  const bool apple = call.method == "apple.game_center";
  const std::string store = apple ? "apple" : "play";
  const std::string command = apple ? "tidewarden apple game-center sync" : "tidewarden play games sync";
  const std::string where = apple ? "Game Center" : "Play Games Services";
  return confirmed_write(call, [&](bool apply, Log& log) -> json {
    // Store and game checks run inside the write callback, so a dry run reports the same failures
    // as a confirmed one.
    if (const auto problem = store_problem(*target, store)) return envelope_failed(*problem, command, log);
    if (!target->game) return envelope_failed("games: no demo game with this identity", command, log);
    // The mutation runs through `world.change`, and the callback's envelope becomes the answer.
    return call.session.world.change(*target->game, [&](Game& game) -> json {
      // A reference into the game being changed, so setting it below persists, and the next
      // `games_status` sees the store in step.
      bool& synced = apple ? game.game_center_synced : game.play_games_synced;
      json changes = json::array();
      // A store that is already synced plans no changes, so a repeat sync only logs that it is in
      // step.
      if (!synced) {
        if (apple) changes = {"create achievement first_light", "update achievement night_owl: points"};
        else changes = {"create leaderboard weekly_best"};
      }
      for (const auto& c : changes) log.add("games", "plan: " + c.get<std::string>());
      if (changes.empty()) log.add("games", where + " is in step with the config");
      // The dry run returns before the flag is set, so nothing about the game changes.
      if (!apply) {
        log.add("games", "dry run: nothing was sent to " + where);
        return envelope_ok({{"store", store}, {"changes", changes}}, command, log);
      }
      // The Apple side charges 3 units of the session's Apple quota on every confirmed run, even
      // when no changes were planned.
      if (apple) call.session.spend_apple_quota(3);
      synced = true;
      log.add("games", "done: " + where + " in step with the config");
      return envelope_ok({{"store", store}, {"changes", changes}}, command, log);
    });
  });
}

}  // namespace standin::handlers
