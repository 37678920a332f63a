// The price sheet: compare a sheet with the stores, apply it (an owner action), and write the
// current prices into the folder's store/prices.csv.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app_target.h"
#include "handlers.h"
#include "prices.h"
#include "session.h"
#include "writes.h"

namespace standin::handlers {

namespace {

namespace fs = std::filesystem;

// 8u << 20 is 8 MiB (8,388,608 bytes), the limit read_sheet applies.
constexpr std::uintmax_t max_sheet_bytes = 8u << 20;
const char* const sheet_rel = "store/prices.csv";

// The sheet a request names: args.csv (relative to the folder, or absolute), else the
// folder's own store/prices.csv.
std::expected<fs::path, std::string> sheet_path(const Call& call, const AppTarget& target) {
  const json& args = call.args();
  const auto it = args.find("csv");
  // A csv that is absent or JSON null falls back to the folder's own sheet; a non-string or an
  // empty string is refused.
  if (it != args.end() && !it->is_null()) {
    if (!it->is_string() || it->get<std::string>().empty()) return std::unexpected("csv: a path to a .csv file");
    fs::path path = it->get<std::string>();
    if (path.is_relative()) {
      if (!target.folder) return std::unexpected("csv: a relative path needs an app folder");
      // A relative csv is joined to the app folder, so "sheets/p.csv" becomes
      // <project>/sheets/p.csv.
      path = fs::path(target.project) / path;
    }
    return path;
  }
  if (!target.folder) return std::unexpected("no price sheet: a store-only app has no store/prices.csv");
  return fs::path(target.project) / sheet_rel;
}

std::expected<std::string, std::string> read_sheet(const fs::path& path) {
  std::error_code ec;
  // The error_code overloads keep a missing or unreadable path from throwing, and a failed check
  // is reported as no sheet.
  if (!fs::is_regular_file(path, ec)) {
    return std::unexpected("no price sheet at " + path.string() + ": write store/prices.csv first or pick a CSV");
  }
  if (fs::file_size(path, ec) > max_sheet_bytes) return std::unexpected("the price sheet is larger than 8 MiB");
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("cannot read the price sheet " + path.string());
  // The whole file is read in binary mode, so its line endings reach the parser unchanged.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A sheet that passed every check: where it came from, its parsed rows, and the price_sheet_diff
// result, whose "changed" list names the store products the rows would alter.
struct Sheet {
  fs::path path;
  std::vector<SheetRow> rows;
  json diff;  // {diff, changed}
};

// The sheet read, checked and compared with the stores, or why not.
std::expected<Sheet, std::string> load_sheet(const Call& call, const AppTarget& target) {
  // Checks run in order and stop at the first failure: folder, demo world, each store the app is
  // on, then the file and its parse; a parse error refuses the whole sheet.
  if (target.folder && target.folder_missing) return std::unexpected("no folder at " + target.project);
  if (!target.game) return std::unexpected("this app is not in the demo world");
  for (const char* store : {"apple", "play"}) {
    const bool on = std::string(store) == "apple" ? target.on_apple() : target.on_play();
    if (!on) continue;
    if (const auto problem = store_problem(target, store)) return std::unexpected(*problem);
  }
  auto path = sheet_path(call, target);
  if (!path) return std::unexpected(path.error());
  auto text = read_sheet(*path);
  if (!text) return std::unexpected(text.error());
  const Game game = call.session.world.snapshot(*target.game);
  auto rows = parse_price_sheet(*text, game, target.on_apple(), target.on_play());
  if (!rows) return std::unexpected(rows.error());
  Sheet sheet{*path, std::move(*rows), nullptr};
  // The comparison uses current prices with the last argument true, the same call prices_export
  // makes.
  sheet.diff = price_sheet_diff(sheet.rows, current_prices(game, target.on_apple(), target.on_play(), true));
  return sheet;
}

std::string change_line(const json& d) {
  // A missing old price reads "none" and amounts go through dump(), so a new price of 1.29 with no
  // old one gives "play gems DE: none -> 1.29 EUR".
  const std::string from = d["from"].is_null() ? "none" : d["from"].dump();
  std::string line = d["store"].get<std::string>() + " " + d["product"].get<std::string>() + " " +
                     d["region"].get<std::string>() + ": " + from + " -> " + d["to"].dump() + " " +
                     d["currency"].get<std::string>();
  if (d["startDate"].is_string()) line += " from " + d["startDate"].get<std::string>();
  return line;
}

std::optional<std::string> write_file(const fs::path& path, const std::string& text) {
  std::error_code ec;
  // Parent folders are created first, so a folder without store/ can still receive the sheet; a
  // failure here shows up as the write failing.
  fs::create_directories(path.parent_path(), ec);
  // The temporary file sits beside the target and carries the process id, so the rename stays on
  // one filesystem and replaces the sheet whole.
  const fs::path temp = path.parent_path() / (".tmp-" + std::to_string(::getpid()) + "-" + path.filename().string());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    // The stream is closed at the end of this block, before the rename.
    if (!out.flush()) return "cannot write " + path.string();
  }
  fs::rename(temp, path, ec);
  if (ec) {
    // After a failed rename the temporary file is removed, so no .tmp- file stays in the folder.
    fs::remove(temp, ec);
    return "cannot write " + path.string();
  }
  return std::nullopt;
}

}  // namespace

Outcome prices_diff(Call& call) {
  auto target = resolve_target(call);
  if (!target) return std::unexpected(target.error());
  // The command text is only reported in the envelope; nothing is run.
  const std::string command = "tidewarden prices diff --json";
  Log log;
  auto sheet = load_sheet(call, *target);
  if (!sheet) return envelope_failed(sheet.error(), command, log);
  json data = std::move(sheet->diff);
  data["csv"] = sheet->path.string();
  // Logs both counts, for example "12 sheet rows, 3 store products to change".
  log.add("prices", std::to_string(sheet->rows.size()) + " sheet rows, " + std::to_string(data["changed"].size()) +
                        " store products to change");
  return envelope_ok(std::move(data), command, log);
}

Outcome owner_prices_import(Call& call) {
  auto target = resolve_target(call);
  if (!target) return std::unexpected(target.error());
  const std::string command = "tidewarden owner prices import";
  // confirmed_write calls this with apply false for a dry run and with apply true to change the
  // world; both paths load and diff the sheet through the same checks.
  return confirmed_write(call, [&](bool apply, Log& log) -> json {
    // A sheet with any wrong line is refused whole: nothing of it is applied.
    auto sheet = load_sheet(call, *target);
    if (!sheet) return envelope_failed(sheet.error(), command, log);
    std::size_t changes = 0;
    for (const auto& d : sheet->diff["diff"]) {
      if (d["change"] == "same") continue;
      ++changes;
      // Only the first 50 changes get a log line of their own: with 73 changes, 50 lines are
      // followed by "and 23 more".
      if (changes <= 50) log.add(d["store"].get<std::string>(), (apply ? "set: " : "plan: ") + change_line(d));
    }
    if (changes > 50) log.add("prices", "and " + std::to_string(changes - 50) + " more");
    // prices counts the diff entries whose change is not "same", while changed lists the affected
    // store products, so 4 prices on 2 products give prices 4 and 2 entries in changed.
    json data = {{"csv", sheet->path.string()}, {"changed", sheet->diff["changed"]}, {"prices", changes}};
    if (!apply) {
      log.add("prices", changes ? "dry run: nothing was sent to the stores" : "dry run: the stores already hold these prices");
      return envelope_ok(std::move(data), command, log);
    }
    // Every sheet row is written, unchanged ones too. The key includes the start date, so a dated
    // row sets a scheduled price beside the base price and does not replace it.
    call.session.world.change(*target->game, [&](Game& game) {
      for (const auto& s : sheet->rows) {
        game.prices[price_key(s.row.product, s.row.store, s.row.region, s.row.start_date)] = s.row.price;
      }
    });
    log.add("prices", std::to_string(changes) + " prices written to " + std::to_string(sheet->diff["changed"].size()) +
                          " store products");
    return envelope_ok(std::move(data), command, log);
  });
}

Outcome prices_export(Call& call) {
  auto target = resolve_target(call);
  if (!target) return std::unexpected(target.error());
  const std::string command = "tidewarden prices export";
  return confirmed_write(call, [&](bool apply, Log& log) -> json {
    // Export writes only into an app folder, so store-only apps, missing folders and apps outside
    // the demo world are refused before any prices are read.
    if (!target->folder) return envelope_failed("prices export writes into an app folder", command, log);
    if (target->folder_missing) return envelope_failed("no folder at " + target->project, command, log);
    if (!target->game) return envelope_failed("this app is not in the demo world", command, log);
    // A store counts only when the app is on it and it has no problem; an unusable store is left
    // out of the sheet and does not fail the run.
    const bool apple = target->on_apple() && !store_problem(*target, "apple");
    const bool play = target->on_play() && !store_problem(*target, "play");
    if (!apple && !play) {
      // When neither store is usable, the reason given is the Apple problem for apps on Apple,
      // otherwise the Play one.
      return envelope_failed(store_problem(*target, target->on_apple() ? "apple" : "play").value_or("no store"),
                             command, log);
    }
    // Automatic prices are included (last argument true), as in load_sheet's comparison.
    const auto rows = current_prices(call.session.world.snapshot(*target->game), apple, play, true);
    const fs::path path = fs::path(target->project) / sheet_rel;
    json data = {{"csv", path.string()}, {"prices", rows.size()}};
    if (!apply) {
      log.add("prices", "plan: write " + std::string(sheet_rel) + " (" + std::to_string(rows.size()) + " prices)");
      log.add("prices", "dry run: nothing was written");
      return envelope_ok(std::move(data), command, log);
    }
    // Only the apply path touches the file, replacing it whole through write_file.
    if (const auto failed = write_file(path, prices_csv(rows))) return envelope_failed(*failed, command, log);
    log.add("prices", "wrote " + std::string(sheet_rel) + " (" + std::to_string(rows.size()) + " prices)");
    return envelope_ok(std::move(data), command, log);
  });
}

}  // namespace standin::handlers
