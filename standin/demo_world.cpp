/*
 * Builds a fixed catalogue of five games and serves it under one mutex. Each builder function
 * fills one Game, and the constructor stores them in a fixed order and adds TestFlight data. find,
 * snapshot and all read the games under the lock. A game's position in that order is the index
 * that find returns and that snapshot and DemoWorld::change take, so reordering the builders
 * changes which index means which game. Readers get copies, so a snapshot does not see later
 * changes.
 */
#include "demo_world.h"

#include "timefmt.h"

namespace standin {

namespace {

Game harbor_lights() {
  Game g;
  g.name = "Harbor Lights";
  g.bundle_id = "com.tidewarden.demo.harborlights";
  g.apple_id = "6450112233";
  g.package = "com.tidewarden.demo.harborlights";
  g.sku = "HARBORLIGHTS";
  g.play_category = "GAME_PUZZLE";
  g.crash_rate = 0.0041;
  g.anr_rate = 0.0029;
  // Each entry holds, in order: store, version, build, phase, store state, rollout fraction
  // (nullopt when not out), Play track, App Store phased-release state, its day, rejection reason
  // and days ago. Here the App Store has one version live and one in review, while Play rolls
  // 2.4.0 out to 20% of production.
  g.releases = {
      {"ios", "2.4.0", "2401", "live", "READY_FOR_SALE", 1.0, "", "", 0, "", 12},
      {"ios", "2.5.0", "2503", "review", "WAITING_FOR_REVIEW", std::nullopt, "", "", 0, "", 1},
      {"android", "2.4.0", "2040", "rollout", "inProgress", 0.2, "production", "", 0, "", 3},
      {"android", "2.5.0", "2050", "testing", "completed", std::nullopt, "internal", "", 0, "", 1},
  };
  // Review fields are: store, id, rating, title, body, days ago, where, version, reply and the
  // reply's days ago. Play reviews have an empty title, and where holds a country code on the App
  // Store and a language code on Play. An empty reply with 0 means the review is unanswered.
  g.reviews = {
      {"apple", "hl-a-1", 5, "Calm and clever",
       "The lighthouse levels are the best puzzles I have played this year.", 2, "USA", "2.4.0", "", 0},
      {"apple", "hl-a-2", 2, "Stuck on level 48", "The ferry puzzle cannot be solved after the update.", 4,
       "GBR", "2.4.0", "Thanks for telling us! 2.5.0 fixes the ferry puzzle and is in review now.", 3},
      {"apple", "hl-a-3", 4, "Lovely art", "Would love more night levels.", 9, "DEU", "2.4.0", "", 0},
      {"play", "hl-p-1", 5, "", "Relaxing, no timers, no pressure. Perfect.", 1, "en", "2.4.0", "", 0},
      {"play", "hl-p-2", 1, "", "Crashes when I open the map on my tablet.", 3, "tr", "2.4.0", "", 0},
      {"play", "hl-p-3", 4, "", "Good puzzles, a bit short.", 6, "de", "2.3.2",
       "More harbors arrive in the next update!", 5},
  };
  // Product fields are id, type and base price in US dollars. These products keep the true
  // defaults of on_apple and on_play, so they are on both stores.
  g.products = {{"coins_small", "consumable", 0.99},
                {"coins_large", "consumable", 4.99},
                {"harbor_plus_monthly", "subscription", 2.99}};
  // A price rise the App Store starts in two weeks.
  g.prices["coins_small|apple|US|" + utc_date(-14)] = 1.29;
  // App Store listings use name, subtitle, promotionalText, keywords and description. The tr-TR
  // entry carries only some of these fields.
  g.apple_listing = {
      {"en-US",
       {{"name", "Harbor Lights"},
        {"subtitle", "Guide the ships home"},
        {"promotionalText", "New: the northern lighthouse chapter."},
        {"keywords", "puzzle,lighthouse,ships,relaxing,logic"},
        {"description", "Light the way for every ship in 120 hand-made harbor puzzles."}}},
      {"tr-TR",
       {{"name", "Harbor Lights"},
        {"subtitle", "Gemileri eve ulaştır"},
        {"description", "120 el yapımı liman bulmacasında her gemiye yol göster."}}},
  };
  // Google Play uses its own field names: title, shortDescription and fullDescription.
  g.play_listing = {
      {"en-US",
       {{"title", "Harbor Lights: Ship Puzzles"},
        {"shortDescription", "Guide the ships home in calm harbor puzzles."},
        {"fullDescription", "Light the way for every ship in 120 hand-made harbor puzzles."}}},
      {"tr-TR",
       {{"title", "Harbor Lights: Gemi Bulmacaları"},
        {"shortDescription", "Sakin liman bulmacalarında gemileri eve ulaştır."}}},
  };
  return g;
}

Game kelp_rush() {
  Game g;
  g.name = "Kelp Forest Rush";
  g.bundle_id = "com.tidewarden.demo.kelprush";
  g.apple_id = "6450112234";
  g.package = "com.tidewarden.demo.kelprush";
  g.sku = "KELPRUSH";
  g.play_category = "GAME_ARCADE";
  // This is 1.24%, the highest crash rate of the five games.
  g.crash_rate = 0.0124;
  g.anr_rate = 0.0041;
  // The App Store's 1.9.0 is rejected with a reason text, which makes this the only game for which
  // apple_version_editable holds. On Play, 1.9.0 is halted at 10% of production.
  g.releases = {
      {"ios", "1.8.2", "182", "live", "READY_FOR_SALE", 1.0, "", "", 0, "", 30},
      {"ios", "1.9.0", "190", "rejected", "REJECTED", std::nullopt, "", "", 0,
       "Guideline 2.1 - Performance: App Completeness. The app crashed on launch on iPad Air (5th "
       "generation).",
       2},
      {"android", "1.8.2", "1082", "live", "completed", 1.0, "production", "", 0, "", 29},
      {"android", "1.9.0", "1090", "halted", "halted", 0.1, "production", "", 0, "", 4},
  };
  g.reviews = {
      {"apple", "kr-a-1", 5, "So fast!", "Best endless runner under the sea.", 3, "USA", "1.8.2", "", 0},
      {"apple", "kr-a-2", 3, "Too many ads", "Fun game but an ad after every run.", 11, "CAN", "1.8.2",
       "Thanks! Remove Ads is a one-time purchase in the shop.", 10},
      {"play", "kr-p-1", 1, "", "Crashes right after the splash screen since the update.", 2, "en", "1.9.0",
       "", 0},
      {"play", "kr-p-2", 2, "", "Keeps freezing on level 3.", 5, "es", "1.9.0", "", 0},
      {"play", "kr-p-3", 5, "", "My kids love the turtle.", 7, "en", "1.8.2", "", 0},
  };
  // pearls_pack sets on_play to false, so it is on the App Store only.
  g.products = {{"remove_ads", "non-consumable", 2.99}, {"pearls_pack", "consumable", 1.99, true, false}};
  g.apple_listing = {{"en-US",
                      {{"name", "Kelp Forest Rush"},
                       {"subtitle", "Endless ocean runner"},
                       {"keywords", "runner,ocean,arcade,turtle,endless"},
                       {"description", "Dash through kelp forests, dodge jellyfish and race the tide."}}}};
  g.play_listing = {{"en-US",
                     {{"title", "Kelp Forest Rush"},
                      {"shortDescription", "Dash through kelp forests and race the tide."},
                      {"fullDescription", "Dash through kelp forests, dodge jellyfish and race the tide."}}}};
  return g;
}

Game moon_tide() {
  Game g;
  g.name = "Moon Tide Solitaire";
  g.bundle_id = "com.tidewarden.demo.moontide";
  g.apple_id = "6450112235";
  g.package = "com.tidewarden.demo.moontide";
  g.sku = "MOONTIDE";
  g.play_category = "GAME_CARD";
  g.crash_rate = 0.0016;
  g.anr_rate = 0.0008;
  // 3.0.1 is in an active App Store phased release on day 3, at fraction 0.05. 3.0.0 is 40 days
  // old and has a newer build, so beta_expired counts it as expired; no other App Store build in
  // the world is.
  g.releases = {
      {"ios", "3.0.1", "301", "rollout", "READY_FOR_SALE", 0.05, "", "ACTIVE", 3, "", 2},
      {"ios", "3.0.0", "300", "released", "REPLACED_WITH_NEW_VERSION", std::nullopt, "", "", 0, "", 40},
      {"android", "3.0.1", "3010", "live", "completed", 1.0, "production", "", 0, "", 5},
      {"android", "3.1.0", "3100", "draft", "draft", std::nullopt, "production", "", 0, "", 0},
  };
  g.reviews = {
      {"apple", "mt-a-1", 5, "Classic done right", "Clean cards, no clutter, daily deals are great.", 1,
       "USA", "3.0.1", "", 0},
      {"apple", "mt-a-2", 4, "Nice", "Please add a left-handed layout.", 14, "FRA", "3.0.0",
       "Left-handed layout is on our list for 3.1!", 12},
      {"play", "mt-p-1", 5, "", "Relaxing before bed.", 4, "en", "3.0.1", "", 0},
      {"play", "mt-p-2", 4, "", "Would pay for more card backs.", 8, "pt", "3.0.1", "", 0},
  };
  g.products = {{"themes_pack", "non-consumable", 1.99}, {"moon_premium_yearly", "subscription", 19.99}};
  g.apple_listing = {{"en-US",
                      {{"name", "Moon Tide Solitaire"},
                       {"subtitle", "Classic cards by the sea"},
                       {"keywords", "solitaire,klondike,cards,patience,classic"},
                       {"description", "Klondike, Spider and FreeCell under a quiet moonlit sky."}}}};
  g.play_listing = {{"en-US",
                     {{"title", "Moon Tide Solitaire"},
                      {"shortDescription", "Klondike, Spider and FreeCell by the sea."},
                      {"fullDescription", "Klondike, Spider and FreeCell under a quiet moonlit sky."}}}};
  return g;
}

Game coral_drift() {
  Game g;
  g.name = "Coral Drift";
  g.bundle_id = "com.tidewarden.demo.coraldrift";
  g.apple_id = "6450112236";
  g.package = "com.tidewarden.demo.coraldrift";
  g.sku = "CORALDRIFT";
  g.play_category = "GAME_RACING";
  g.crash_rate = 0.0092;
  g.anr_rate = 0.0051;
  g.releases = {
      {"ios", "1.2.0", "120", "live", "READY_FOR_SALE", 1.0, "", "", 0, "", 20},
      {"ios", "1.3.0", "130", "approved", "PENDING_DEVELOPER_RELEASE", std::nullopt, "", "", 0, "", 1},
      {"android", "1.2.0", "1200", "live", "completed", 1.0, "production", "", 0, "", 19},
      {"android", "1.3.0", "1300", "testing", "completed", std::nullopt, "beta", "", 0, "", 2},
  };
  g.reviews = {
      {"apple", "cd-a-1", 5, "Smooth drifting", "The reef tracks feel great with a controller.", 2, "USA", "1.2.0", "",
       0},
      {"apple", "cd-a-2", 1, "Lost my progress", "After the last update my cars are gone.", 6, "TUR", "1.2.0",
       "Sorry! Sign in again under Settings > Cloud save and your garage comes back.", 5},
      {"play", "cd-p-1", 3, "", "Fun, but the controls lag on my phone.", 3, "tr", "1.2.0", "", 0},
  };
  // reef_cars_pack sets on_apple to false, so it is on Google Play only.
  g.products = {{"coral_coins", "consumable", 0.99},
                {"turbo_pass_monthly", "subscription", 4.99},
                {"reef_cars_pack", "non-consumable", 3.99, false, true}};
  g.apple_listing = {
      {"en-US",
       {{"name", "Coral Drift"},
        {"subtitle", "Race the reef"},
        {"keywords", "racing,drift,cars,reef,ocean"},
        {"description", "Drift through glowing coral tracks in the fastest race under the sea."}}},
      {"tr-TR", {{"name", "Coral Drift"}, {"subtitle", "Resifte yarış"}}},
  };
  g.play_listing = {
      {"en-US",
       {{"title", "Coral Drift: Reef Racing"},
        {"shortDescription", "Drift through glowing coral tracks."},
        {"fullDescription", "Drift through glowing coral tracks in the fastest race under the sea."}}},
      {"tr-TR", {{"title", "Coral Drift: Resif Yarışı"}, {"shortDescription", "Parlayan mercan pistlerinde drift at."}}},
  };
  return g;
}

// On Google Play only: no App Store identity at all.
Game lighthouse_keeper() {
  // With no bundle_id or apple_id, on_apple is false for this game, find matches it by package
  // alone, and the constructor gives it no beta groups.
  Game g;
  g.name = "Lighthouse Keeper";
  g.package = "com.tidewarden.demo.lighthousekeeper";
  g.sku = "LIGHTHOUSEKEEPER";
  g.play_category = "GAME_SIMULATION";
  g.crash_rate = 0.0031;
  // This is 0.62%, the highest ANR rate of the five games.
  g.anr_rate = 0.0062;
  g.releases = {
      {"android", "0.9.4", "94", "live", "completed", 1.0, "production", "", 0, "", 15},
      {"android", "1.0.0", "100", "draft", "draft", std::nullopt, "production", "", 0, "", 0},
  };
  g.reviews = {
      {"play", "lk-p-1", 4, "", "Cozy game, wish the nights were longer.", 2, "en", "0.9.4",
       "Longer nights are coming in 1.0!", 1},
      {"play", "lk-p-2", 2, "", "Freezes when the storm starts.", 4, "de", "0.9.4", "", 0},
  };
  g.products = {{"keeper_supporter", "non-consumable", 2.99}};
  g.play_listing = {
      {"en-US",
       {{"title", "Lighthouse Keeper"},
        {"shortDescription", "Keep the light burning through the storm."},
        {"fullDescription", "Keep the light burning, rescue sailors and restore an old lighthouse."}}},
      {"tr-TR", {{"title", "Deniz Feneri Bekçisi"}, {"shortDescription", "Fırtınada ışığı yanık tut."}}},
  };
  return g;
}

}  // namespace

DemoWorld::DemoWorld()
    : games_{harbor_lights(), kelp_rush(), moon_tide(), coral_drift(), lighthouse_keeper()} {
  // Every game on the App Store has the same two beta groups; Kelp Forest Rush's config names a
  // third that App Store Connect lacks, and each folder's testers file holds a few new testers.
  for (Game& g : games_) {
    // This skips the Play-only game, whose apple_id is empty.
    if (g.apple_id.empty()) continue;
    // The fields are name, internal, testers, builds and public link. The internal group gets
    // every build (-1), while the external group gets 2 builds and a public link.
    g.beta_groups = {{"Studio team", true, 6, -1, false}, {"Friends & family", false, 24, 2, true}};
    g.new_testers = {{"Studio team", 2}, {"Friends & family", 3}};
    // The game is matched by its display name, so renaming it in kelp_rush drops its Press data.
    if (g.name == "Kelp Forest Rush") {
      g.missing_groups = {"Press"};
      g.new_testers["Press"] = 4;
    }
  }
}

// Scans in construction order and returns the first game that any non-empty identity matches. Each
// game here uses the same text for bundle id and package, so either field finds it. Nothing
// matches when all three texts are empty.
std::optional<std::size_t> DemoWorld::find(const std::string& bundle_id, const std::string& apple_id,
                                           const std::string& package) const {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < games_.size(); ++i) {
    const Game& g = games_[i];
    if ((!bundle_id.empty() && g.bundle_id == bundle_id) || (!apple_id.empty() && g.apple_id == apple_id) ||
        (!package.empty() && g.package == package)) {
      return i;
    }
  }
  return std::nullopt;
}

Game DemoWorld::snapshot(std::size_t game) const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so the caller reads the game without holding the lock. at() throws
  // std::out_of_range for an index past the five games.
  return games_.at(game);
}

std::vector<Game> DemoWorld::all() const {
  std::lock_guard lock(mutex_);
  // Copies every game in construction order, so positions match the indices that find returns.
  return games_;
}

}  // namespace standin
