// The demo world's prices: every product in every territory of both stores, the price sheet
// (CSV) that holds them, and what a sheet would change.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "call.h"
#include "demo_world.h"

namespace standin {

struct PriceRegion {
  const char* code;
  const char* currency;  // the App Store's currency here
  double factor;         // local units per US dollar
  bool whole;            // a currency without cents
  const char* play_currency = nullptr;  // Google Play's, when it differs
  double play_factor = 0;
  bool key = true;  // one of the key territories
};

std::span<const PriceRegion> price_regions();
const PriceRegion* find_region(const std::string& code);
double local_price(double usd, double factor, bool whole);
std::string play_currency(const PriceRegion& region);

struct PriceRow {
  std::string product;
  std::string store;  // "apple" or "play"
  std::string region;
  std::string currency;
  double price = 0;
  std::string kind;        // "manual" or "auto"
  std::string start_date;  // a scheduled App Store price; empty for the price now
};

// The price of a product on a store in the store's own base terms (the App Store's coins_large
// is priced apart from the config, as the catalog comparison reports).
double store_usd(const Product& product, const std::string& store);

// The current prices: the App Store's manual prices (the base territory and every price set
// from a sheet), its equalized ones only with `automatic`, and every Google Play price.
std::vector<PriceRow> current_prices(const Game& game, bool apple, bool play, bool automatic);

// A game's price key as kept in Game::prices.
std::string price_key(const std::string& product, const std::string& store, const std::string& region,
                      const std::string& start_date);

// The sheet's text in the export format (header, one row per price, sorted).
std::string prices_csv(const std::vector<PriceRow>& rows);

// A parsed sheet, or the text naming the first line that is wrong.
struct SheetRow {
  PriceRow row;
  int line = 0;
};
std::expected<std::vector<SheetRow>, std::string> parse_price_sheet(const std::string& text, const Game& game,
                                                                    bool apple, bool play);

// What the sheet would change: {diff: [...], changed: [{store, product}]}.
json price_sheet_diff(const std::vector<SheetRow>& sheet, const std::vector<PriceRow>& current);

}  // namespace standin
