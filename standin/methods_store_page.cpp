// Offline reads of a demo game's folder for the store page and the growth tab: the listing
// files (project.listings), the keyword audit (aso.audit), the art live on the stores (art.live,
// art.thumb) and the store declarations of the config (project.declarations). A folder of no
// demo game reads as empty.
#include <algorithm>
#include <filesystem>
#include <fstream>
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


// One listing field's rule: its key in the listing map, its length limit in code points, and
// whether the store requires it.
struct FieldRule {
  const char* field;
  std::size_t limit;
  bool required;
};

// App Store fields and their limits; subtitle and promotional text are the optional ones.
constexpr FieldRule apple_fields[] = {{"name", 30, true},         {"subtitle", 30, false},
                                      {"promotionalText", 170, false}, {"keywords", 100, true},
                                      {"description", 4000, true}};
// Play fields; all three are required.
constexpr FieldRule play_fields[] = {
    {"title", 30, true}, {"shortDescription", 80, true}, {"fullDescription", 4000, true}};

// Counts UTF-8 code points by skipping continuation bytes, so the field limits apply to
// characters, not bytes.
std::size_t code_points(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// The fields of one store's listing in one language, and how many required ones are fine.
template <std::size_t N>
json store_fields(const std::map<std::string, std::string>& fields, const FieldRule (&rules)[N], const std::string& code,
                  int& required, int& fine) {
  // Adds this store's required-field count to required, and the number of those in state ok to
  // fine. The caller shares both counters across the two stores of one language.
  json out = json::array();
  for (const FieldRule& rule : rules) {
    const auto it = fields.find(rule.field);
    const std::string text = it == fields.end() ? std::string() : it->second;
    const std::size_t length = code_points(text);
    // Over the limit wins first, then any text is ok, then an empty field is missing if required
    // and empty-optional otherwise. A required 31-character name is "over", not ok, so it does not
    // count as fine. A key absent from the map reads as empty text.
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

// Reports, for each listing language, each store's field states and how complete the required
// fields are.
Outcome project_listings(Call& call) {
  auto target = resolve_target(call);
  if (!target) return std::unexpected(target.error());
  const std::string command = "tidewarden project listings --json";
  Log log;
  // Fails only when a named folder is gone; a target without a folder still reads the game's
  // listings.
  if (target->folder && target->folder_missing) return envelope_failed("no folder at " + target->project, command, log);
  json files = {{"play", ""}, {"apple", ""}};
  json locales = json::array();
  json problems = json::array();
  // Without a game there is no listing data, so the result is a success with empty files and
  // locales and one problem text.
  if (!target->game) {
    problems.push_back("no listing files yet: tidewarden listing pull writes them from the stores");
    return envelope_ok({{"files", files}, {"locales", locales}, {"problems", problems}}, command, log);
  }
  const Game g = call.session.world.snapshot(*target->game);
  // A file path is reported only for a store whose listing has at least one language.
  if (!g.play_listing.empty()) files["play"] = "store/play.md";
  if (!g.apple_listing.empty()) files["apple"] = "store/appstore.md";
  // The map gives the union of both stores' languages, sorted and without duplicates.
  std::map<std::string, bool> langs;
  for (const auto& [lang, fields] : g.apple_listing) langs[lang] = true;
  for (const auto& [lang, fields] : g.play_listing) langs[lang] = true;
  for (const auto& [lang, present] : langs) {
    int required = 0, fine = 0;
    // en-US reports 6 screenshots, and every other language reports null.
    json locale = {{"lang", lang}, {"rtl", false}, {"screenshots", lang == "en-US" ? json(6) : json(nullptr)}};
    // A store's fields appear only when the language exists in that store's listing and the app is
    // on that store.
    if (const auto it = g.apple_listing.find(lang); it != g.apple_listing.end() && target->on_apple())
      locale["apple"] = store_fields(it->second, apple_fields, lang, required, fine);
    if (const auto it = g.play_listing.find(lang); it != g.play_listing.end() && target->on_play())
      locale["play"] = store_fields(it->second, play_fields, lang, required, fine);
    // complete is the share of required fields in state ok, over both stores. Apple requires 3
    // fields and Play 3, so a language on both stores with one field missing gives 5/6, about
    // 0.83. A language found only in a store the app is not on has required 0 and reads 1.0.
    locale["complete"] = required == 0 ? 1.0 : static_cast<double>(fine) / required;
    // Any required field that is not ok, over-limit ones included, adds this line once per
    // language.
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
  // Renders one listing as Markdown: a "## lang" heading per language in map order, then a "###
  // label" section for each field, in the given order, that has text. Empty or absent fields are
  // left out.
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
  // A store's text is given only when the game has a listing for it and the app is on that store.
  if (!g.play_listing.empty() && target->on_play())
    data["play"] = {{"path", "store/play.md"},
                    {"text", file(g.play_listing, {{"title", "Title"}, {"shortDescription", "Short description"},
                                                   {"fullDescription", "Full description"}})}};
  if (!g.apple_listing.empty() && target->on_apple())
    data["apple"] = {{"path", "store/appstore.md"},
                     {"text", file(g.apple_listing, {{"name", "Name"}, {"subtitle", "Subtitle"},
                                                     {"promotionalText", "Promotional text"}, {"keywords", "Keywords"},
                                                     {"description", "Description"}})}};
  // When neither store qualifies, the call fails with the same message as a folder without a game.
  if (data.empty()) return envelope_failed("no listing files in this app folder", command, log);
  log.add("listings", g.name + ": listing files as text");
  return envelope_ok(std::move(data), command, log);
}

// Without a game, the audit is empty apart from the date and zero counts. Otherwise the rows,
// series and suggestions are fixed, and only the game's name varies in them.
Outcome aso_audit(Call& call) {
  auto target = resolve_target(call);
  if (!target) return std::unexpected(target.error());
  const std::string command = "tidewarden aso audit --json";
  Log log;
  if (!target->game) return envelope_ok({{"generated", utc_date(0)}, {"keywordField", {{"errors", 0}, {"warnings", 0}}},
                                         {"drafts", json::array()}, {"next", json::array()}},
                                        command, log);
  const Game g = call.session.world.snapshot(*target->game);
  // The first word of the game's name. When the name has no space, find gives npos and substr then
  // takes the whole name.
  const std::string word = g.name.substr(0, g.name.find(' '));
  // change is null where the arrow is "new" or "lost", and rank is null for the lost keyword.
  json rows = json::array({
      {{"keyword", "puzzle"}, {"storefront", "US"}, {"rank", 14}, {"arrow", "↑"}, {"change", 3}, {"best", 12}},
      {{"keyword", "relaxing"}, {"storefront", "US"}, {"rank", 41}, {"arrow", "↓"}, {"change", -5}, {"best", 33}},
      {{"keyword", "ocean"}, {"storefront", "GB"}, {"rank", 88}, {"arrow", "new"}, {"change", nullptr}, {"best", 88}},
      {{"keyword", "offline"}, {"storefront", "US"}, {"rank", nullptr}, {"arrow", "lost"}, {"change", nullptr}, {"best", 120}},
  });
  // Each series holds two ranks, matching the two snapshot dates reported below; null marks a
  // snapshot without a rank.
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

namespace {

// Every art address starts with this host, and art_thumb refuses any address that does not.
constexpr const char* art_host = "https://art.demo.tidewarden.invalid/";

// Address layout is host, bundle id, store, locale, type, then the index as a PNG name. Icons pass
// "icon" as both locale and type.
std::string thumb_url(const Game& g, const std::string& store, const std::string& locale, const std::string& type, int i) {
  return std::string(art_host) + g.bundle_id + "/" + store + "/" + locale + "/" + type + "/" + std::to_string(i) + ".png";
}

}  // namespace

// Live art of both stores: every tile state ("same", "differs", "missing", "n/a"), two
// languages, a feature graphic, and one thumbnail the store cannot give (it fails).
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
  // Appends one image set to sets; each state in the list becomes a tile that carries its index
  // and pixel size.
  const auto set = [&](const std::string& store, const std::string& locale, const std::string& type, const std::string& label,
                       const std::string& size, int w, int h, const std::vector<std::string>& states) {
    json tiles = json::array();
    for (std::size_t i = 0; i < states.size(); ++i) {
      json tile = {{"index", i}, {"w", w}, {"h", h}, {"state", states[i]}};
      // One store image without a thumbnail address, one whose thumbnail the store refuses.
      if (!(store == "apple" && locale == "de-DE" && i == 1)) {
        // The Apple de-DE tile at index 1 gets no thumb. Only the Play en-US phone tile at index 2
        // gets "?broken", because the de-DE phone set has just two tiles; art_thumb answers that
        // address with a failure.
        tile["thumb"] = thumb_url(g, store, locale, type, static_cast<int>(i)) + (store == "play" && type == "phoneScreenshots" && i == 2 ? "?broken" : "");
      }
      tiles.push_back(std::move(tile));
    }
    sets.push_back({{"store", store}, {"locale", locale}, {"type", type}, {"label", label}, {"lang", locale}, {"size", size},
                    {"tiles", std::move(tiles)}});
  };
  // Fills one store: nothing if the app is not on it, an error entry with 0 images if its key is
  // missing, and otherwise its fixed sets, a store entry and an icon.
  const auto side = [&](const std::string& store, bool on, bool key) {
    if (!on) return;
    if (!key) {
      stores.push_back({{"store", store}, {"ok", false}, {"images", 0},
                        {"error", store == "apple" ? "App Store Connect: no API key came with this request"
                                                   : "Google Play: no service account key came with this request"}});
      return;
    }
    const std::size_t before = sets.size();
    if (store == "apple") {
      set(store, "en-US", "APP_IPHONE_67", "iPhone 6.7\"", "1290x2796", 1290, 2796, {"same", "same", "differs", "missing", "same"});
      set(store, "de-DE", "APP_IPHONE_67", "iPhone 6.7\"", "1290x2796", 1290, 2796, {"same", "n/a", "same"});
    } else {
      set(store, "en-US", "phoneScreenshots", "Phone", "1080x1920", 1080, 1920, {"same", "missing", "same", "differs"});
      set(store, "en-US", "featureGraphic", "Feature graphic", "feature", 1024, 500, {"missing"});
      set(store, "de-DE", "phoneScreenshots", "Phone", "1080x1920", 1080, 1920, {"same", "same"});
    }
    int count = 0;
    // Counts only the tiles of the sets this store just added: Apple gives 5 + 3 = 8, Play gives 4
    // + 1 + 2 = 7.
    for (std::size_t i = before; i < sets.size(); ++i) count += static_cast<int>(sets[i]["tiles"].size());
    // Reads the first release's version, so the game needs at least one release.
    stores.push_back({{"store", store}, {"ok", true}, {"images", count}, {"version", g.releases.front().version}});
    icons.push_back({{"store", store}, {"w", 512}, {"h", 512}, {"thumb", thumb_url(g, store, "icon", "icon", 0)}});
  };
  side("apple", target->on_apple(), target->apple_key);
  side("play", target->on_play(), target->play_key);
  // spend_apple_quota is called with 2 only when the Apple side was actually read.
  if (target->apple_key && target->on_apple()) call.session.spend_apple_quota(2);
  log.add("art", g.name + ": live art of both stores");
  return envelope_ok({{"stores", stores}, {"icons", icons}, {"sets", sets}}, command, log);
}

// args.url: one address of art.live; a small picture as a data URL.
Outcome art_thumb(Call& call) {
  auto target = resolve_target(call);
  if (!target) return std::unexpected(target.error());
  const json args = call.args();
  // Arguments that are not an object count as having no url.
  const json url = args.is_object() ? args.value("url", json()) : json();
  if (!url.is_string() || url.get<std::string>().empty()) return rpc_error(rpc_code::invalid_params, "art.thumb needs args.url");
  const std::string address = url.get<std::string>();
  const std::string command = "tidewarden art thumb";
  Log log;
  // rfind from position 0 is a prefix test: the address must begin with the art host.
  if (address.rfind(art_host, 0) != 0) return envelope_failed("not a store image address: " + address, command, log);
  // "broken" anywhere in the address fails, and art_live puts it on exactly one tile.
  if (address.find("broken") != std::string::npos) return envelope_failed("the store answered 404 for this image", command, log);
  // The size is 54x96 by default (Play phone), 48x48 for icons, 64x31 for feature graphics and
  // 43x93 for other Apple images. The icon test comes first because Apple icon addresses also
  // contain "/apple/".
  std::uint32_t w = 54, h = 96;
  if (address.find("/icon/") != std::string::npos) w = h = 48;
  else if (address.find("featureGraphic") != std::string::npos) w = 64, h = 31;
  else if (address.find("/apple/") != std::string::npos) w = 43, h = 93;
  // The seed starts at 7 and, for each address byte, is multiplied by 31 with the byte added,
  // wrapping at 2^32. One address therefore always gives the same picture, and seed % 101 passes a
  // value from 0 to 100.
  std::uint32_t seed = 7;
  for (unsigned char c : address) seed = seed * 31 + c;
  log.add("art", "thumbnail of " + address);
  return envelope_ok({{"dataUrl", png_data_url(demo_png(w, h, seed % 101))}}, command, log);
}

namespace {

// Reads the folder's config only when the target's config file is exactly tidewarden.config.json.
// Any other name, an unreadable file or a non-object config gives an empty object.
json config_of(const AppTarget& target) {
  if (!target.folder || target.config_file != "tidewarden.config.json") return json::object();
  std::ifstream in(std::filesystem::path(target.project) / target.config_file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Parsing without exceptions yields a discarded value on bad JSON; that value is not an object,
  // so the result falls back to {}.
  const json parsed = json::parse(text, nullptr, false);
  return parsed.is_object() ? parsed : json::object();
}

// A member of the config by a dotted path, or null.
json at(const json& config, const std::string& path) {
  // Walks one key per dot-separated segment: "apple.info.free" reads
  // config["apple"]["info"]["free"]. A missing key, or a non-object on the way, gives null; the
  // value found is returned as a copy.
  const json* node = &config;
  std::size_t start = 0;
  for (;;) {
    const auto dot = path.find('.', start);
    const std::string key = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (!node->is_object() || !node->contains(key)) return nullptr;
    node = &(*node)[key];
    if (dot == std::string::npos) return *node;
    start = dot + 1;
  }
}

std::string masked_email(const std::string& email) {
  const auto atsign = email.find('@');
  if (atsign == std::string::npos || atsign == 0) return "•••";
  return email.substr(0, 1) + "•••" + email.substr(atsign);
}

// Maps a Play data type id to its Play category and to the App Store's data type name and
// category.
struct TypeInfo {
  const char* id;
  const char* category;
  const char* apple;
  const char* apple_category;
};

constexpr TypeInfo type_infos[] = {
    {"PSL_APP_INTERACTIONS", "App activity", "Product Interaction", "Usage Data"},
    {"PSL_CRASH_LOGS", "App info and performance", "Crash Data", "Diagnostics"},
    {"PSL_DEVICE_OR_OTHER_IDS", "Device or other IDs", "Device ID", "Identifiers"},
    {"PSL_EMAIL", "Personal info", "Email Address", "Contact Info"},
    {"PSL_USER_ID", "Personal info", "User ID", "Identifiers"},
};

// A linear lookup; unknown ids give null, and callers then fall back to "Other" labels.
const TypeInfo* type_info(const std::string& id) {
  for (const auto& t : type_infos) {
    if (id == t.id) return &t;
  }
  return nullptr;
}

// Maps a Play purpose to an App Store purpose. Advertising splits on whether the data is shared,
// and any unlisted purpose, such as "functionality", becomes App Functionality.
std::string apple_purpose(const std::string& purpose, bool shared) {
  if (purpose == "analytics") return "Analytics";
  if (purpose == "advertising") return shared ? "Third-Party Advertising" : "Developer's Advertising or Marketing";
  if (purpose == "personalization") return "Product Personalization";
  if (purpose == "fraud") return "Other Purposes";
  return "App Functionality";
}

}  // namespace

// The store declarations the folder's config answers, with the questions it leaves open. A
// folder of a demo game answers the demo's own declarations where its config is silent.
Outcome project_declarations(Call& call) {
  auto target = resolve_target(call);
  if (!target) return std::unexpected(target.error());
  const std::string command = "tidewarden declarations --json";
  Log log;
  if (!target->folder) return envelope_failed("project.declarations reads an app folder's config", command, log);
  if (target->folder_missing) return envelope_failed("no folder at " + target->project, command, log);
  // config is {} when absent or unreadable, so every at() below returns null and the demo or
  // open-question branches decide the answers.
  const json config = config_of(*target);
  const bool demo = target->game.has_value();
  // A target without a game uses a default-built Game.
  const Game g = demo ? call.session.world.snapshot(*target->game) : Game{};
  json ask = json::array();
  const auto question = [&](const std::string& id, const std::string& text, const std::string& fix, const std::string& url,
                            const std::string& area) {
    ask.push_back({{"id", id}, {"text", text}, {"fix", fix}, {"url", url}, {"area", area}});
  };
  json data = {{"stores", {{"apple", target->on_apple()}, {"play", target->on_play()}}}};

  if (target->on_apple()) {
    json cats = at(config, "apple.info.categories");
    // Categories come from the config when they are an object. Otherwise a demo game uses fixed
    // defaults, and any other app gets an empty object, so its three fields come out as "".
    if (!cats.is_object()) cats = demo ? json{{"primary", "GAMES"}, {"primarySubOne", "GAMES_PUZZLE"}, {"primarySubTwo", "GAMES_CASUAL"}} : json::object();
    json age = json::array();
    const json rating = at(config, "apple.info.ageRating");
    if (rating.is_object()) {
      for (auto it = rating.begin(); it != rating.end(); ++it) {
        const json& v = it.value();
        // Only answered age questions are kept: null, false, "NONE" and "none" are dropped.
        // Non-string values are given as their JSON text, so true becomes "true" and 2 becomes
        // "2".
        if (v.is_null() || v == false || v == "NONE" || v == "none") continue;
        age.push_back({{"question", it.key()}, {"value", v.is_string() ? v.get<std::string>() : v.dump()}});
      }
    }
    const json free = at(config, "apple.info.free");
    const json rights = at(config, "apple.info.contentRights");
    // free defaults to true when the config has no boolean. contentRights is null when it is not a
    // string, which also opens a question.
    data["appInfo"] = {{"categories", {{"primary", cats.value("primary", "")}, {"primarySubOne", cats.value("primarySubOne", "")},
                                       {"primarySubTwo", cats.value("primarySubTwo", "")}}},
                       {"free", free.is_boolean() ? free : json(true)},
                       {"ageRating", age},
                       {"contentRights", rights.is_string() ? rights : json(nullptr)}};
    if (!rights.is_string()) {
      question("contentRights", "Does the app show or use third-party content, and do you hold the rights to it?",
               "Set apple.info.contentRights in the config", "https://appstoreconnect.apple.com/apps", "appInfo");
    }
    // A missing boolean gives null encryption and an open question; an app not on Apple reports
    // null with no question.
    const json enc = at(config, "apple.usesNonExemptEncryption");
    data["encryption"] = enc.is_boolean() ? enc : json(nullptr);
    if (!enc.is_boolean()) {
      question("encryption", "Does the app use encryption beyond what the export exemptions cover?",
               "Decide with the export-compliance skill, then set apple.usesNonExemptEncryption",
               "https://developer.apple.com/documentation/security/complying-with-encryption-export-regulations", "encryption");
    }
  } else {
    data["encryption"] = nullptr;
  }

  std::string contact;
  {
    // A missing contact file reads as empty text, which is parsed as {} and so falls to the demo
    // branch or leaves the contact empty.
    std::ifstream in(std::filesystem::path(target->project) / ".tidewarden" / "contact.json", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const json c = json::parse(text.empty() ? "{}" : text, nullptr, false);
    if (c.is_object() && c.value("email", json()).is_string()) {
      const std::string name = c.value("firstName", std::string()) + " " + c.value("lastName", std::string());
      // With neither name field, the joined name is a single space and only the masked email is
      // shown; otherwise the contact reads "name · masked email".
      contact = (name == " " ? std::string() : name + " · ") + masked_email(c["email"].get<std::string>());
    } else if (demo) {
      contact = "Mira Tide · m•••@tidewarden.invalid";
    }
  }
  const json sign_in = at(config, "reviewAccess.signInRequired");
  const json notes_cfg = at(config, "apple.info.reviewNotes");
  // Notes come from the config, else a demo game's fixed text, else empty.
  const std::string notes = notes_cfg.is_string() ? notes_cfg.get<std::string>()
                            : demo ? "No sign-in needed. Tap Play on the title screen; the first harbor is the tutorial."
                                   : "";
  // signInRequired is the config's boolean, else false for a demo game and null otherwise.
  // notesBytes counts bytes, not code points, against notesMax 4000.
  data["review"] = {{"signInRequired", sign_in.is_boolean() ? sign_in : json(demo ? json(false) : json(nullptr))},
                    {"contact", contact},
                    {"demoAccount", ""},
                    {"notes", notes},
                    {"notesBytes", notes.size()},
                    {"notesMax", 4000}};

  json types = json::array();
  // Data safety is read only for apps on Play. Otherwise types stays empty, which also leaves the
  // appPrivacy items below empty.
  if (target->on_play()) {
    json ds = at(config, "dataSafety");
    const bool from_config = ds.is_object();
    // A demo game with no dataSafety in its config uses a built-in answer set with three data
    // types.
    if (!from_config && demo) {
      ds = {{"collectsData", true},
            {"encryptedInTransit", true},
            {"accountCreation", {"PSL_ACM_USER_ID_PASSWORD"}},
            {"data", {{"PSL_APP_INTERACTIONS", {{"collect", {"analytics", "functionality"}}, {"shared", false}}},
                      {"PSL_CRASH_LOGS", {{"collect", {"analytics"}}, {"shared", false}, {"ephemeral", true}}},
                      {"PSL_DEVICE_OR_OTHER_IDS", {{"collect", {"advertising"}}, {"shared", true}, {"share", {"advertising"}}, {"optional", true}}}}}};
    }
    if (ds.is_object()) {
      // Each top-level answer passes through only when it has the right JSON type; otherwise it
      // becomes null, or an empty array for accountCreation.
      json out = {{"collectsData", ds.value("collectsData", json()).is_boolean() ? ds["collectsData"] : json(nullptr)},
                  {"encryptedInTransit", ds.value("encryptedInTransit", json()).is_boolean() ? ds["encryptedInTransit"] : json(nullptr)},
                  {"accountCreation", ds.value("accountCreation", json()).is_array() ? ds["accountCreation"] : json::array()}};
      bool answered = true;
      // dataDeletion takes precedence over partialDeletion. A string dataDeletion or a non-null
      // partialDeletion counts as answered; with neither key, the answer is open.
      if (ds.contains("dataDeletion")) {
        const json v = ds["dataDeletion"];
        out["dataDeletion"] = v.is_string() ? v : json(nullptr);
        out["dataDeletionSource"] = "dataSafety.dataDeletion";
        out["dataDeletionUrl"] = at(config, "accounts.deletionUrl").is_string() ? at(config, "accounts.deletionUrl") : json("");
        answered = v.is_string();
      } else if (ds.contains("partialDeletion")) {
        out["partialDeletion"] = ds["partialDeletion"];
        answered = !ds["partialDeletion"].is_null();
      } else {
        out["dataDeletion"] = nullptr;
        answered = false;
      }
      const json codes = out["accountCreation"];
      // The deletion question is skipped when account creation lists PSL_ACM_NONE.
      if (!answered && std::find(codes.begin(), codes.end(), json("PSL_ACM_NONE")) == codes.end()) {
        question("dataDeletion", "Can users ask for their data to be deleted without deleting their account?",
                 "Set dataSafety.dataDeletion (yes, no or auto90)",
                 "https://support.google.com/googleplay/android-developer/answer/10787469", "dataSafety");
      }
      // The CSV gets one row per collect purpose plus one shared row per data type. For example,
      // PSL_CRASH_LOGS with collect ["analytics"] and shared false gives two rows, the second with
      // an empty response id.
      std::string csv = "Question ID,Response ID,Response value\n";
      int rows = 0;
      const json usage = ds.value("data", json::object());
      if (usage.is_object()) {
        for (auto it = usage.begin(); it != usage.end(); ++it) {
          const json& u = it.value();
          // Non-object entries are skipped, and unknown type ids get the category "Other".
          if (!u.is_object()) continue;
          const TypeInfo* info = type_info(it.key());
          const bool shared = u.value("shared", false);
          types.push_back({{"id", it.key()},
                           {"category", info ? info->category : "Other"},
                           {"optional", u.value("optional", false)},
                           {"ephemeral", u.value("ephemeral", false)},
                           {"collect", u.value("collect", json::array())},
                           {"shared", shared},
                           {"share", u.value("share", json::array())}});
          // Non-string purposes are skipped in the CSV, though they stay in the type's collect
          // list.
          for (const auto& p : u.value("collect", json::array())) {
            if (!p.is_string()) continue;
            csv += "PSL_DATA_USAGE_RESPONSES:" + it.key() + ":PSL_DATA_USAGE_COLLECTION_PURPOSE," + p.get<std::string>() + ",true\n";
            ++rows;
          }
          csv += "PSL_DATA_USAGE_RESPONSES:" + it.key() + ":PSL_DATA_USAGE_SHARED,," + (shared ? "true" : "false") + "\n";
          ++rows;
        }
      }
      out["types"] = types;
      out["rows"] = rows;
      out["csv"] = csv;
      out["uploaded"] = nullptr;
      // uploaded is set when any recorded change of the game starts with "play.data_safety"; its
      // time is the current time, not the time of that change.
      for (const auto& change : g.changes) {
        if (change.rfind("play.data_safety", 0) == 0) out["uploaded"] = {{"at", utc_timestamp()}, {"changes", json::array()}};
      }
      data["dataSafety"] = out;
    } else {
      // With no dataSafety in the config and no demo game, a single open question stands in for
      // the whole block.
      question("dataSafety", "What does the app and every SDK in it collect or share?",
               "Add dataSafety to the config (store-declarations skill)",
               "https://support.google.com/googleplay/android-developer/answer/10787469", "dataSafety");
    }
  }
  // App privacy is derived only from the Play data types, so an app that is only on Apple gets
  // empty items with fromDataSafety false.
  if (target->on_apple()) {
    json items = json::array();
    for (const auto& t : types) {
      const TypeInfo* info = type_info(t["id"].get<std::string>());
      json purposes = json::array();
      for (const auto& p : t["collect"]) {
        // Each purpose is mapped with the type's shared flag, so advertising data splits into
        // third-party or developer advertising.
        if (p.is_string()) purposes.push_back(apple_purpose(p.get<std::string>(), t["shared"].get<bool>()));
      }
      items.push_back({{"apple", info ? info->apple : "Other Data Types"},
                       {"category", info ? info->apple_category : "Other Data"},
                       {"from", {t["id"]}},
                       {"purposes", purposes},
                       {"thirdParty", t["shared"]}});
    }
    // fromDataSafety tells whether the Play data safety block was built in this call.
    data["appPrivacy"] = {{"items", items}, {"fromDataSafety", data.contains("dataSafety")}};
  }
  data["ask"] = ask;
  log.add("declarations", target->name + ": " + std::to_string(ask.size()) + " open questions");
  return envelope_ok(std::move(data), command, log);
}

}  // namespace standin::handlers
