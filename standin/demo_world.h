// The small demo world the store methods answer from: five games of one studio, four on
// both stores and one on Google Play only, with releases, reviews, stability figures, listings and
// prices. Confirmed changes (rollouts, phased releases, listing texts) change it for the
// life of the process.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace standin {

struct Release {
  std::string store;  // "ios" or "android"
  std::string version;
  std::string build;  // build number or version code
  std::string phase;  // live, rollout, halted, released, approved, review, sent, rejected, testing, draft
  std::string state;  // the store's own word for it
  std::optional<double> fraction;
  std::string track;   // Google Play track
  std::string phased;  // App Store phased release: ACTIVE, PAUSED, COMPLETE, or empty
  int phased_day = 0;
  std::string reason;  // rejection reason
  int days_ago = 0;
};

struct Review {
  std::string store;  // "apple" or "play"
  std::string id;
  int rating = 5;
  std::string title;
  std::string body;
  int days_ago = 0;
  std::string where;
  std::string app_version;
  std::string reply;
  int reply_days_ago = 0;
};

struct Product {
  std::string id;
  std::string type;  // consumable, non-consumable, subscription
  double usd = 0;
  bool on_apple = true;
  bool on_play = true;
};

// A TestFlight beta group: `builds` is a count, or -1 for every build.
struct BetaGroup {
  std::string name;
  bool internal = false;
  int testers = 0;
  int builds = 0;
  bool public_link = false;
};

// Listing fields by language, per store.
using Listing = std::map<std::string, std::map<std::string, std::string>>;

struct Game {
  std::string name;
  std::string bundle_id;
  std::string apple_id;  // App Store app id
  std::string package;
  std::string sku;
  std::string play_category;
  double crash_rate = 0;  // Google Play user-perceived rates, as fractions
  double anr_rate = 0;
  std::vector<Release> releases;
  std::vector<Review> reviews;
  std::vector<Product> products;
  Listing apple_listing;
  Listing play_listing;
  // Confirmed changes made through methods this stand-in answers generically, newest last:
  // "<method> <args as JSON>", so that the next read of that method family shows them.
  std::vector<std::string> changes;
  // Prices set from a price sheet, by "product|store|region|start date" (an empty start date
  // for the price now); every other price follows from the product's base price.
  std::map<std::string, double> prices;
  // TestFlight: the beta groups, the groups the config names that App Store Connect lacks,
  // the new testers of the folder's testers file per group, and per build number its What to
  // Test text and the groups it was given to.
  std::vector<BetaGroup> beta_groups;
  std::vector<std::string> missing_groups;
  std::map<std::string, int> new_testers;
  std::map<std::string, std::string> what_to_test;
  std::map<std::string, std::vector<std::string>> build_groups;
  // Beta description and notes for Beta App Review as last sent ("description", "reviewNotes").
  std::map<std::string, std::string> beta_info;
  // Game services brought in step with the config.
  bool game_center_synced = false;
  bool play_games_synced = false;
  // App Store products sent to App Review; `iap_submission` when they went in a review
  // submission of their own (not with an app version).
  std::vector<std::string> iaps_in_review;
  bool iap_submission = false;
};

// A TestFlight build expires 90 days after upload; the demo world counts every App Store build
// but the newest older than 30 days as expired.
inline bool beta_expired(const Game& game, const Release& build) {
  if (build.store != "ios" || build.days_ago <= 30) return false;
  for (const auto& r : game.releases) {
    if (r.store == "ios" && r.days_ago < build.days_ago) return true;
  }
  return false;
}

// Whether the App Store has a version being prepared (a draft or a rejected one): only then
// can its description, keywords and what's new change; name, subtitle and promotional text
// change at any time.
inline bool apple_version_editable(const Game& game) {
  for (const auto& r : game.releases) {
    if (r.store == "ios" && (r.phase == "draft" || r.phase == "rejected")) return true;
  }
  return false;
}

inline constexpr const char* demo_play_developer_id = "7213004511029384756";

class DemoWorld {
 public:
  DemoWorld();

  // Index of the game with this bundle id, App Store id or package (empty texts never match).
  std::optional<std::size_t> find(const std::string& bundle_id, const std::string& apple_id,
                                  const std::string& package) const;
  Game snapshot(std::size_t game) const;
  std::vector<Game> all() const;

  // Runs a change under the world's lock.
  template <typename Change>
  auto change(std::size_t game, Change&& fn) {
    std::lock_guard lock(mutex_);
    return fn(games_.at(game));
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Game> games_;
};

}  // namespace standin
