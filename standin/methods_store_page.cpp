// The art live on the stores (art.live) for the store page. A folder of no demo game reads as
// empty.
#include <string>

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
