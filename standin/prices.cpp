/*
 * Works out the demo world's prices for each product, store and territory, writes them as a sorted
 * CSV, and reads such a sheet back with errors that name a line. current_prices derives each price
 * from the product's dollar price through the region table, unless Game::prices holds a price
 * under the key that price_key builds; a key whose fourth part is a start date is a scheduled
 * price. parse_price_sheet checks each row against the game and the region table. price_sheet_diff
 * then matches the parsed rows to current_prices rows by the same key.
 */
#include "prices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <tuple>

namespace standin {

namespace {

// The key territories first, then a few others; Argentina's Google Play prices are in pesos
// while the App Store sells in US dollars there.
constexpr PriceRegion regions[] = {
    {"US", "USD", 1.0, false},          {"GB", "GBP", 0.79, false},
    {"DE", "EUR", 0.92, false},         {"FR", "EUR", 0.92, false},
    {"JP", "JPY", 150, true},           {"KR", "KRW", 1350, true},
    {"BR", "BRL", 5.0, false},          {"IN", "INR", 83, true},
    {"TR", "TRY", 34, false},           {"MX", "MXN", 17, false},
    {"AR", "USD", 1.0, false, "ARS", 900, false},
    {"CH", "CHF", 0.9, false, nullptr, 0, false},
    {"SE", "SEK", 10.5, true, nullptr, 0, false},
};

// Two decimals, with a trailing ".00" dropped: 4.99 stays "4.99" and 500.0 becomes "500"; snprintf
// rounds first, so 1.999 gives "2".
std::string money(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  std::string out = text;
  if (out.ends_with(".00")) out.resize(out.size() - 3);
  return out;
}

// Prices less than half a cent apart count as equal, so 0.99 and 0.992 match but 0.99 and 1.00 do
// not.
bool same_price(double a, double b) { return std::abs(a - b) < 0.005; }

// One CSV line's cells: quoted cells may hold commas, doubled quotes and line breaks.
std::vector<std::vector<std::string>> csv_lines(const std::string& text, std::vector<int>& line_numbers) {
  std::vector<std::vector<std::string>> out;
  std::vector<std::string> cells;
  std::string cell;
  bool quoted = false, any = false;
  int line = 1, start = 1;
  std::size_t i = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  const auto end_row = [&] {
    cells.push_back(cell);
    cell.clear();
    // Blank lines are dropped: a row is kept only if it held a quote, a comma or a non-empty first
    // cell, so a line holding just "" still yields one empty cell.
    if (any || cells.size() > 1 || !cells[0].empty()) {
      out.push_back(cells);
      line_numbers.push_back(start);
    }
    cells.clear();
    any = false;
    start = line + 1;
  };
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes a doubled quote is a literal quote and a single one ends the quoting; later
      // characters join the same cell, so "ab"c reads as abc.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        if (c == '\n') ++line;
        cell += c;
      }
    } else if (c == '"') {
      quoted = true;
      any = true;
    } else if (c == ',') {
      cells.push_back(cell);
      cell.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      continue;
    } else if (c == '\n' || c == '\r') {
      end_row();
      ++line;
      start = line;
    } else {
      cell += c;
    }
  }
  // A last row with no trailing line break is still kept.
  if (!cell.empty() || !cells.empty() || any) end_row();
  return out;
}

// Strips spaces and tabs at both ends; all-blank text gives an empty string.
std::string trimmed(std::string text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Quotes a value for error texts, cutting it to its first 40 characters followed by "...".
std::string in_quotes(const std::string& text) { return "\"" + (text.size() > 40 ? text.substr(0, 40) + "..." : text) + "\""; }

}  // namespace

std::span<const PriceRegion> price_regions() { return regions; }

// Exact, case-sensitive match on the table's codes; an unknown code such as "us" gives nullptr.
const PriceRegion* find_region(const std::string& code) {
  for (const auto& r : regions) {
    if (code == r.code) return &r;
  }
  return nullptr;
}

// Whole currencies round to the nearest ten, with 1 as the least: 4.99 dollars at 150 yen gives
// 748.5, which becomes 750. The others keep the integer part and add .99: 4.99 at 0.79 gives
// 3.9421, which becomes 3.99.
double local_price(double usd, double factor, bool whole) {
  const double raw = usd * factor;
  if (whole) return std::max(1.0, std::round(raw / 10) * 10);
  return std::floor(raw) + 0.99;
}

std::string play_currency(const PriceRegion& region) {
  return region.play_currency ? region.play_currency : region.currency;
}

double store_usd(const Product& product, const std::string& store) {
  return product.id == "coins_large" && store == "apple" ? 5.99 : product.usd;
}

// An empty start date gives the key of the price now, such as coins_large|apple|JP| with nothing
// after the last bar.
std::string price_key(const std::string& product, const std::string& store, const std::string& region,
                      const std::string& start_date) {
  return product + "|" + store + "|" + region + "|" + start_date;
}

// Apple rows use the sheet price when one is set. Without one, a row appears as manual in the US
// base territory, and elsewhere only with automatic, marked auto. Every Play row is listed as
// manual.
std::vector<PriceRow> current_prices(const Game& game, bool apple, bool play, bool automatic) {
  std::vector<PriceRow> rows;
  const auto set_price = [&](const std::string& key) -> std::optional<double> {
    const auto it = game.prices.find(key);
    return it == game.prices.end() ? std::nullopt : std::optional<double>(it->second);
  };
  for (const auto& p : game.products) {
    for (const auto& region : regions) {
      if (apple && p.on_apple) {
        const bool base = std::string(region.code) == "US";
        const auto sheet = set_price(price_key(p.id, "apple", region.code, ""));
        if (sheet || base || automatic) {
          rows.push_back({p.id, "apple", region.code, region.currency,
                          sheet.value_or(local_price(store_usd(p, "apple"), region.factor, region.whole)),
                          sheet || base ? "manual" : "auto", ""});
        }
      }
      if (play && p.on_play) {
        // A region with its own Play currency always rounds to whole units: 4.99 at 900 pesos
        // gives 4491, which becomes 4490.
        const bool own = region.play_currency != nullptr;
        const double computed = local_price(store_usd(p, "play"), own ? region.play_factor : region.factor,
                                            own ? true : region.whole);
        rows.push_back({p.id, "play", region.code, play_currency(region),
                        set_price(price_key(p.id, "play", region.code, "")).value_or(computed), "manual", ""});
      }
    }
  }
  // Scheduled prices: kept with their start date, shown beside the price now.
  for (const auto& [key, price] : game.prices) {
    // Keys are split back on |. Only four-part keys with a non-empty start date become scheduled
    // rows, and those for an unknown region or a store not asked for are skipped.
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t bar; (bar = key.find('|', from)) != std::string::npos; from = bar + 1)
      parts.push_back(key.substr(from, bar - from));
    parts.push_back(key.substr(from));
    if (parts.size() != 4 || parts[3].empty()) continue;
    const PriceRegion* region = find_region(parts[2]);
    if (!region || (parts[1] == "apple" ? !apple : !play)) continue;
    rows.push_back({parts[0], parts[1], parts[2], parts[1] == "apple" ? region->currency : play_currency(*region),
                    price, "manual", parts[3]});
  }
  return rows;
}

// Sorts a copy by product, store, region and start date, so the price now (empty date) comes
// before its scheduled prices. Columns put start_date before kind, unlike PriceRow's field order.
std::string prices_csv(const std::vector<PriceRow>& rows) {
  std::vector<PriceRow> sorted = rows;
  std::sort(sorted.begin(), sorted.end(), [](const PriceRow& a, const PriceRow& b) {
    return std::tie(a.product, a.store, a.region, a.start_date) < std::tie(b.product, b.store, b.region, b.start_date);
  });
  std::string out = "product,store,region,currency,price,start_date,kind\n";
  for (const auto& r : sorted) {
    out += r.product + "," + r.store + "," + r.region + "," + r.currency + "," + money(r.price) + "," + r.start_date +
           "," + r.kind + "\n";
  }
  return out;
}

// Checks the header, then each row in file order, and stops at the first problem with an error
// naming that row's starting line. Every accepted row is marked manual.
std::expected<std::vector<SheetRow>, std::string> parse_price_sheet(const std::string& text, const Game& game,
                                                                    bool apple, bool play) {
  std::vector<int> numbers;
  const auto lines = csv_lines(text, numbers);
  static const std::vector<std::string> columns = {"product", "store", "region", "currency", "price", "start_date",
                                                   "kind"};
  const auto fail = [](int line, const std::string& why) {
    return std::unexpected("price sheet line " + std::to_string(line) + ": " + why);
  };
  if (lines.empty()) return fail(1, "the sheet is empty");
  const auto& header = lines[0];
  // The header must hold the first five columns, then optionally start_date and then kind, in this
  // order after trimming. So 5, 6 or 7 columns are accepted, and every row must match the header's
  // count.
  bool header_ok = header.size() >= 5 && header.size() <= columns.size();
  for (std::size_t i = 0; header_ok && i < header.size(); ++i) header_ok = trimmed(header[i]) == columns[i];
  if (!header_ok) return fail(numbers[0], "the header must be product,store,region,currency,price[,start_date,kind]");

  static const std::regex price_form(R"(\d{1,7}(\.\d{1,2})?)");
  static const std::regex date_form(R"(\d{4}-\d{2}-\d{2})");
  std::vector<SheetRow> rows;
  std::map<std::string, int> seen;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto& cells = lines[i];
    const int line = numbers[i];
    if (cells.size() != header.size()) {
      return fail(line, std::to_string(header.size()) + " cells expected, " + std::to_string(cells.size()) +
                            " found");
    }
    // Past the row's end a cell reads as empty, which gives five-column sheets an empty start
    // date. The kind column, when present, is never read.
    const auto cell = [&](std::size_t at) { return at < cells.size() ? trimmed(cells[at]) : std::string(); };
    SheetRow r;
    r.line = line;
    r.row.product = cell(0);
    r.row.store = cell(1);
    r.row.region = cell(2);
    r.row.currency = cell(3);
    r.row.start_date = cell(5);
    r.row.kind = "manual";
    const std::string price = cell(4);
    if (r.row.store != "apple" && r.row.store != "play") return fail(line, "unknown store " + in_quotes(r.row.store));
    const auto product = std::find_if(game.products.begin(), game.products.end(),
                                      [&](const Product& p) { return p.id == r.row.product; });
    if (product == game.products.end()) return fail(line, "unknown product " + in_quotes(r.row.product));
    const PriceRegion* region = find_region(r.row.region);
    if (!region) return fail(line, "unknown region " + in_quotes(r.row.region));
    const bool on_apple = r.row.store == "apple";
    // A row is refused when its store was not asked for or the product is not on that store.
    if (on_apple ? !(apple && product->on_apple) : !(play && product->on_play)) {
      return fail(line, r.row.product + " is not on " + (on_apple ? "the App Store" : "Google Play") + " yet");
    }
    const std::string currency = on_apple ? region->currency : play_currency(*region);
    if (r.row.currency != currency) {
      return fail(line, "currency " + in_quotes(r.row.currency) + " is not the store's currency in " + r.row.region +
                            " (" + currency + ")");
    }
    // Up to seven digits with at most two decimals, and above zero: 0.99 and 1200 pass, while 0
    // and 1.999 fail.
    if (!std::regex_match(price, price_form) || std::stod(price) <= 0) return fail(line, "bad price " + in_quotes(price));
    r.row.price = std::stod(price);
    if (!r.row.start_date.empty() && !std::regex_match(r.row.start_date, date_form))
      return fail(line, "bad start date " + in_quotes(r.row.start_date));
    if (!r.row.start_date.empty() && !on_apple) return fail(line, "only App Store prices can start later");
    const std::string key = price_key(r.row.product, r.row.store, r.row.region, r.row.start_date);
    // Repeats are found by the full key, so one product, store and region may appear once for now
    // and once per distinct start date; the error names the earlier line.
    if (const auto it = seen.find(key); it != seen.end())
      return fail(line, "repeats line " + std::to_string(it->second));
    seen[key] = line;
    rows.push_back(std::move(r));
  }
  return rows;
}

// Indexes the current rows by key. Each sheet row is then reported with its from and to prices as
// new, same or change. changed lists each store and product pair once, in first-seen order, for
// rows that are not same.
json price_sheet_diff(const std::vector<SheetRow>& sheet, const std::vector<PriceRow>& current) {
  std::map<std::string, const PriceRow*> now;
  for (const auto& r : current) {
    // A manual price shadows an equalized one of the same key.
    const std::string key = price_key(r.product, r.store, r.region, r.start_date);
    // The first row for a key stays unless a later non-auto row replaces it, so a manual price
    // wins in either order.
    if (!now.contains(key) || r.kind != "auto") now[key] = &r;
  }
  json diff = json::array(), changed = json::array();
  std::set<std::pair<std::string, std::string>> pairs;
  for (const auto& s : sheet) {
    const auto it = now.find(price_key(s.row.product, s.row.store, s.row.region, s.row.start_date));
    const PriceRow* from = it == now.end() ? nullptr : it->second;
    const std::string change = !from ? "new" : same_price(from->price, s.row.price) ? "same" : "change";
    diff.push_back({{"product", s.row.product},
                    {"store", s.row.store},
                    {"region", s.row.region},
                    {"startDate", s.row.start_date.empty() ? json(nullptr) : json(s.row.start_date)},
                    {"from", from ? json(from->price) : json(nullptr)},
                    {"to", s.row.price},
                    {"currency", s.row.currency},
                    {"change", change}});
    if (change != "same" && pairs.insert({s.row.store, s.row.product}).second)
      changed.push_back({{"store", s.row.store}, {"product", s.row.product}});
  }
  return {{"diff", diff}, {"changed", changed}};
}

}  // namespace standin
