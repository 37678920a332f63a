// Offline reads of a demo game's folder for the store page and the growth tab: the listing
// files (project.listings), the keyword audit (aso.audit) and the art live on the stores
// (art.live). A folder of no demo game reads as empty.
#include <string>
#include <utility>
#include <vector>

#include "app_target.h"
#include "envelope.h"
#include "handlers.h"
#include "session.h"
#include "timefmt.h"

namespace standin::handlers {

namespace {


struct FieldRule {
  const char* field;
  std::size_t limit;
  bool required;
};

constexpr FieldRule apple_fields[] = {{"name", 30, true},         {"subtitle", 30, false},
                                      {"promotionalText", 170, false}, {"keywords", 100, true},
                                      {"description", 4000, true}};
constexpr FieldRule play_fields[] = {
    {"title", 30, true}, {"shortDescription", 80, true}, {"fullDescription", 4000, true}};

std::size_t code_points(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// The fields of one store's listing in one language, and how many required ones are fine.
template <std::size_t N>
json store_fields(const std::map<std::string, std::string>& fields, const FieldRule (&rules)[N], const std::string& code,
                  int& required, int& fine) {
  json out = json::array();
  for (const FieldRule& rule : rules) {
    const auto it = fields.find(rule.field);
    const std::string text = it == fields.end() ? std::string() : it->second;
    const std::size_t length = code_points(text);
    const char* state = length > rule.limit ? "over" : !text.empty() ? "ok" : rule.required ? "missing" : "empty-optional";
    if (rule.required) {
      ++required;
      if (std::string(state) == "ok") ++fine;
    }
    out.push_back({{"field", rule.field}, {"state", state}, {"length", length}, {"limit", rule.limit},
                   {"required", rule.required}});
  }
  return {{"code", code}, {"fields", out}};
}

}  // namespace

Outcome project_listings(Call& call) {
  auto target = resolve_target(call);
  if (!target) return std::unexpected(target.error());
  const std::string command = "tidewarden project listings --json";
  Log log;
  if (target->folder && target->folder_missing) return envelope_failed("no folder at " + target->project, command, log);
  json files = {{"play", ""}, {"apple", ""}};
  json locales = json::array();
  json problems = json::array();
  if (!target->game) {
    problems.push_back("no listing files yet: tidewarden listing pull writes them from the stores");
    return envelope_ok({{"files", files}, {"locales", locales}, {"problems", problems}}, command, log);
  }
  const Game g = call.session.world.snapshot(*target->game);
  if (!g.play_listing.empty()) files["play"] = "store/play.md";
  if (!g.apple_listing.empty()) files["apple"] = "store/appstore.md";
  std::map<std::string, bool> langs;
  for (const auto& [lang, fields] : g.apple_listing) langs[lang] = true;
  for (const auto& [lang, fields] : g.play_listing) langs[lang] = true;
  for (const auto& [lang, present] : langs) {
    int required = 0, fine = 0;
    json locale = {{"lang", lang}, {"rtl", false}, {"screenshots", lang == "en-US" ? json(6) : json(nullptr)}};
    if (const auto it = g.apple_listing.find(lang); it != g.apple_listing.end() && target->on_apple())
      locale["apple"] = store_fields(it->second, apple_fields, lang, required, fine);
    if (const auto it = g.play_listing.find(lang); it != g.play_listing.end() && target->on_play())
      locale["play"] = store_fields(it->second, play_fields, lang, required, fine);
    locale["complete"] = required == 0 ? 1.0 : static_cast<double>(fine) / required;
    if (fine < required) problems.push_back(lang + ": required listing fields are missing");
    locales.push_back(std::move(locale));
  }
  log.add("listings", g.name + ": " + std::to_string(locales.size()) + " languages");
  return envelope_ok({{"files", files}, {"locales", locales}, {"problems", problems}}, command, log);
}

// The listing files as text, one Markdown section per language, for the Listings export.
Outcome project_listing_text(Call& call) {
  auto target = resolve_target(call);
  if (!target) return std::unexpected(target.error());
  const std::string command = "tidewarden project listing-text --json";
  Log log;
  if (target->folder && target->folder_missing) return envelope_failed("no folder at " + target->project, command, log);
  if (!target->game) return envelope_failed("no listing files in this app folder", command, log);
  const Game g = call.session.world.snapshot(*target->game);
  const auto file = [](const Listing& listing, const std::vector<std::pair<const char*, const char*>>& fields) {
    std::string text;
    for (const auto& [lang, values] : listing) {
      text += "## " + lang + "\n\n";
      for (const auto& [field, label] : fields) {
        const auto it = values.find(field);
        if (it != values.end() && !it->second.empty()) text += "### " + std::string(label) + "\n\n" + it->second + "\n\n";
      }
    }
    return text;
  };
  json data = json::object();
  if (!g.play_listing.empty() && target->on_play())
    data["play"] = {{"path", "store/play.md"},
                    {"text", file(g.play_listing, {{"title", "Title"}, {"shortDescription", "Short description"},
                                                   {"fullDescription", "Full description"}})}};
  if (!g.apple_listing.empty() && target->on_apple())
    data["apple"] = {{"path", "store/appstore.md"},
                     {"text", file(g.apple_listing, {{"name", "Name"}, {"subtitle", "Subtitle"},
                                                     {"promotionalText", "Promotional text"}, {"keywords", "Keywords"},
                                                     {"description", "Description"}})}};
  if (data.empty()) return envelope_failed("no listing files in this app folder", command, log);
  log.add("listings", g.name + ": listing files as text");
  return envelope_ok(std::move(data), command, log);
}

Outcome aso_audit(Call& call) {
  auto target = resolve_target(call);
  if (!target) return std::unexpected(target.error());
  const std::string command = "tidewarden aso audit --json";
  Log log;
  if (!target->game) return envelope_ok({{"generated", utc_date(0)}, {"keywordField", {{"errors", 0}, {"warnings", 0}}},
                                         {"drafts", json::array()}, {"next", json::array()}},
                                        command, log);
  const Game g = call.session.world.snapshot(*target->game);
  const std::string word = g.name.substr(0, g.name.find(' '));
  json rows = json::array({
      {{"keyword", "puzzle"}, {"storefront", "US"}, {"rank", 14}, {"arrow", "↑"}, {"change", 3}, {"best", 12}},
      {{"keyword", "relaxing"}, {"storefront", "US"}, {"rank", 41}, {"arrow", "↓"}, {"change", -5}, {"best", 33}},
      {{"keyword", "ocean"}, {"storefront", "GB"}, {"rank", 88}, {"arrow", "new"}, {"change", nullptr}, {"best", 88}},
      {{"keyword", "offline"}, {"storefront", "US"}, {"rank", nullptr}, {"arrow", "lost"}, {"change", nullptr}, {"best", 120}},
  });
  json series = json::array({{{"storefront", "US"}, {"keyword", "puzzle"}, {"ranks", {17, 14}}},
                             {{"storefront", "US"}, {"keyword", "relaxing"}, {"ranks", {36, 41}}},
                             {{"storefront", "GB"}, {"keyword", "ocean"}, {"ranks", {nullptr, 88}}},
                             {{"storefront", "US"}, {"keyword", "offline"}, {"ranks", {120, nullptr}}}});
  log.add("aso", g.name + ": 2 rank snapshots, 1 competitor snapshot");
  return envelope_ok(
      {{"generated", utc_date(0)},
       {"keywordField", {{"errors", 0}, {"warnings", 1}}},
       {"drafts", json::array({"tr-TR"})},
       {"ranks", {{"snapshots", 2}, {"latest", utc_date(1)}, {"dates", {utc_date(8), utc_date(1)}}, {"rows", rows},
                  {"series", series}}},
       {"competitors", {{"date", utc_date(3)}, {"gaps", json::array({{{"gaps", {"calm", "lighthouse"}}},
                                                                     {{"gaps", {"idle"}}}})}}},
       {"next", json::array({{{"what", "Add \"calm\" to the keyword field"},
                              {"why", "Two of the top apps for your keywords use it in their names"},
                              {"command", "tidewarden aso suggest"}},
                             {{"what", "Review the Turkish keyword draft of " + word},
                              {"why", "Drafts are not sent to the store"}}})}},
      command, log);
}

Outcome art_live(Call& call) {
  auto target = resolve_target(call);
  if (!target) return std::unexpected(target.error());
  const std::string command = "tidewarden art live --json";
  Log log;
  if (!target->game) return envelope_failed("no app with this identity on the stores", command, log);
  const Game g = call.session.world.snapshot(*target->game);
  json stores = json::array();
  json icons = json::array();
  json sets = json::array();
  const auto side = [&](const std::string& store, bool on, bool key, int count) {
    if (!on) return;
    if (!key) {
      stores.push_back({{"store", store}, {"ok", false}, {"images", 0},
                        {"error", store == "apple" ? "App Store Connect: no API key came with this request"
                                                   : "Google Play: no service account key came with this request"}});
      return;
    }
    stores.push_back({{"store", store}, {"ok", true}, {"images", count}, {"version", g.releases.front().version}});
    icons.push_back({{"store", store}, {"w", 512}, {"h", 512}});
    json tiles = json::array();
    for (int i = 0; i < count; ++i)
      tiles.push_back({{"index", i}, {"w", store == "apple" ? 1290 : 1080}, {"h", store == "apple" ? 2796 : 1920},
                       {"state", i == 2 ? "differs" : "same"}});
    sets.push_back({{"store", store},
                    {"locale", "en-US"},
                    {"type", store == "apple" ? "APP_IPHONE_67" : "phoneScreenshots"},
                    {"label", store == "apple" ? "iPhone 6.7\"" : "Phone"},
                    {"lang", "en-US"},
                    {"size", store == "apple" ? "1290x2796" : "1080x1920"},
                    {"tiles", std::move(tiles)}});
  };
  side("apple", target->on_apple(), target->apple_key, 5);
  side("play", target->on_play(), target->play_key, 4);
  if (target->apple_key && target->on_apple()) call.session.spend_apple_quota(2);
  log.add("art", g.name + ": live art of both stores");
  return envelope_ok({{"stores", stores}, {"icons", icons}, {"sets", sets}}, command, log);
}

}  // namespace standin::handlers
