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
};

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
