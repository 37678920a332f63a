/*
 * Turns the JSON summary a page hands in into a TraySummary, then builds the tray menu tree from
 * it. read_tray_summary keeps defaults for absent members and returns the first wrong type as
 * text. final_tray_model builds the fixed menu layout, slugs every submenu key and makes sibling
 * submenu keys unique. summary_fingerprint and menu_models_equal let callers tell whether anything
 * changed, and menu_model_json writes the tree with a fixed member order. Label and key text is
 * handled as code points, with ICU deciding what counts as white space, a letter or digit, and a
 * lower-case form.
 */
#include "tray/model.h"

#include "core/utf8.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <map>

namespace tw {

namespace {

using nlohmann::json;

// Limits for the app submenu: at most 30 entries, and app keys cut to 200 code points inside an
// item id. The other values cap label lengths, in code points, for app names, app states, submenu
// titles and every other item.
constexpr std::size_t kMaxAppItems = 30;
constexpr std::size_t kAppKeyInId = 200;
constexpr std::size_t kAppNameLimit = 40;
constexpr std::size_t kAppStateLimit = 60;
constexpr std::size_t kSubLabelLimit = 40;
constexpr std::size_t kLabelLimit = 90;

// The words used in type errors. Every kind not listed here reads as "a number", integers and
// floats among them.
const char* type_name(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::string: return "a string";
    case json::value_t::array: return "a sequence";
    case json::value_t::object: return "a map";
    default: return "a number";
  }
}

// Example: type_error("labels.open", 5, "a string") gives: invalid type: a number, expected a
// string at `labels.open`.
std::string type_error(std::string_view member, const json& v, std::string_view expected) {
  return "invalid type: " + std::string(type_name(v)) + ", expected " + std::string(expected) + " at `" +
         std::string(member) + "`";
}

// A member that is present must be a text.
std::expected<void, std::string> read_text(const json& object, const char* name, std::string& out,
                                           std::string_view where) {
  // An absent member leaves `out` as it was, so the caller's default stays. A null that is present
  // is refused like any other non-text.
  auto it = object.find(name);
  if (it == object.end()) return {};
  if (!it->is_string()) return std::unexpected(type_error(std::string(where) + name, *it, "a string"));
  out = it->get<std::string>();
  return {};
}

std::expected<TrayLabels, std::string> read_labels(const json& value) {
  if (!value.is_object()) return std::unexpected(type_error("labels", value, "a map"));
  TrayLabels l;
  // Each JSON member name is paired with the field it fills. The first mistyped member ends the
  // read, and its error path gets the "labels." prefix.
  const std::pair<const char*, std::string*> members[] = {
      {"open", &l.open},         {"readNow", &l.read_now}, {"apps", &l.apps},
      {"noApps", &l.no_apps},    {"mute", &l.mute},        {"unmute", &l.unmute},
      {"update", &l.update},     {"settings", &l.settings}, {"quit", &l.quit},
  };
  for (const auto& [name, out] : members) {
    if (auto r = read_text(value, name, *out, "labels."); !r) return std::unexpected(r.error());
  }
  return l;
}

bool is_white_space(char32_t c) {
  // Uses ICU's White_Space property, so non-breaking and other Unicode spaces count as well as
  // ASCII ones.
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

// Appends the full lower-case form of one code point (one or more code points).
void append_lower(std::u32string& out, char32_t c) {
  // The code point is written as one or two UTF-16 units so that ICU's string lower-casing can
  // apply full mappings, where one letter may become two code points. The empty locale name
  // selects the root rules.
  UChar src[2];
  int32_t src_len = 0;
  U16_APPEND_UNSAFE(src, src_len, static_cast<UChar32>(c));
  UChar dest[16];
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = u_strToLower(dest, 16, src, src_len, "", &status);
  // When ICU fails or would need more than 16 units, the simple one-to-one mapping is used
  // instead.
  if (U_FAILURE(status) || n > 16) {
    out.push_back(static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
    return;
  }
  for (int32_t i = 0; i < n;) {
    UChar32 cp;
    U16_NEXT(dest, i, n, cp);
    out.push_back(static_cast<char32_t>(cp));
  }
}

bool is_alphanumeric(char32_t c) {
  auto cp = static_cast<UChar32>(c);
  // Counts as alphanumeric: anything with the Alphabetic property, plus every number category
  // (decimal digits, letter numbers and other numbers).
  return u_hasBinaryProperty(cp, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(cp) & U_GC_N_MASK) != 0;
}

void dump_nodes(std::string& out, const MenuModel& nodes) {
  out.push_back('[');
  bool first = true;
  for (const auto& n : nodes) {
    if (!first) out.push_back(',');
    first = false;
    // ordered_json keeps members in insertion order, so equal models always dump to the same text.
    nlohmann::ordered_json o;
    switch (n.kind) {
      case MenuNode::Kind::item:
        o["kind"] = "item";
        o["id"] = n.id;
        o["label"] = n.label;
        o["enabled"] = n.enabled;
        out += o.dump();
        break;
      case MenuNode::Kind::separator: out += R"({"kind":"sep"})"; break;
      case MenuNode::Kind::submenu: {
        o["kind"] = "sub";
        o["key"] = n.key;
        o["label"] = n.label;
        // The submenu's own members are dumped without "items", the closing brace is cut off and
        // the nested list is spliced in. The result is
        // {"kind":"sub","key":...,"label":...,"items":[...]}, with the library escaping key and
        // label.
        std::string head = o.dump();
        head.pop_back();  // the closing brace: the items follow
        out += head;
        out += R"(,"items":)";
        dump_nodes(out, n.items);
        out.push_back('}');
        break;
      }
    }
  }
  out.push_back(']');
}

}  // namespace

MenuNode MenuNode::item(std::string id, std::string label, bool enabled) {
  MenuNode n;
  n.kind = Kind::item;
  n.id = std::move(id);
  n.label = std::move(label);
  n.enabled = enabled;
  return n;
}

MenuNode MenuNode::separator() {
  MenuNode n;
  n.kind = Kind::separator;
  return n;
}

MenuNode MenuNode::submenu(std::string key, std::string label, std::vector<MenuNode> items) {
  MenuNode n;
  n.kind = Kind::submenu;
  n.key = std::move(key);
  n.label = std::move(label);
  n.items = std::move(items);
  return n;
}

// When utf8_sequence_length gives 0, the byte at i becomes U+FFFD and reading resumes at the next
// byte, so each malformed byte yields one replacement character.
std::u32string to_code_points(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = utf8_sequence_length(text, i);
    if (len == 0) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    out.push_back(utf8_code_point(text, i, len));
    i += len;
  }
  return out;
}

std::string from_code_points(std::u32string_view points) {
  std::string out;
  out.reserve(points.size());
  // Standard UTF-8 widths by range: one byte below 0x80, two below 0x800, three below 0x10000,
  // four for the rest. For example, U+00B7 becomes C2 B7.
  for (char32_t c : points) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

bool is_control_code_point(char32_t c) {
  // Covers C0 controls (0x00 to 0x1F), DEL (0x7F) and C1 controls (0x80 to 0x9F).
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

std::expected<TraySummary, std::string> read_tray_summary(const json& value) {
  // The top-level type error carries no member path.
  if (!value.is_object()) return std::unexpected("invalid type: " + std::string(type_name(value)) + ", expected a map");
  TraySummary s;
  if (auto r = read_text(value, "tooltip", s.tooltip, ""); !r) return std::unexpected(r.error());
  if (auto it = value.find("attention"); it != value.end()) {
    // Unsigned values and non-negative signed integers pass; floats, negatives and anything over
    // 4294967295 are refused as not a u32. The short-circuit below means get<uint64_t> only runs
    // on an accepted integer.
    bool ok = it->is_number_unsigned() ||
              (it->is_number_integer() && it->get<std::int64_t>() >= 0);
    if (!ok || it->get<std::uint64_t>() > 0xFFFFFFFFull)
      return std::unexpected(type_error("attention", *it, "u32"));
    s.attention = static_cast<std::uint32_t>(it->get<std::uint64_t>());
  }
  if (auto it = value.find("muted"); it != value.end()) {
    if (!it->is_boolean()) return std::unexpected(type_error("muted", *it, "a boolean"));
    s.muted = it->get<bool>();
  }
  if (auto it = value.find("apps"); it != value.end()) {
    if (!it->is_array()) return std::unexpected(type_error("apps", *it, "a sequence"));
    // Each app must be a map. Its key, name and state are optional texts, reported under "apps[]."
    // when mistyped, with no length or content check here.
    for (const auto& a : *it) {
      if (!a.is_object()) return std::unexpected(type_error("apps", a, "a map"));
      TrayApp app;
      for (auto [name, out] : {std::pair{"key", &app.key}, std::pair{"name", &app.name},
                               std::pair{"state", &app.state}}) {
        if (auto r = read_text(a, name, *out, "apps[]."); !r) return std::unexpected(r.error());
      }
      s.apps.push_back(std::move(app));
    }
  }
  if (auto it = value.find("labels"); it != value.end()) {
    auto labels = read_labels(*it);
    if (!labels) return std::unexpected(labels.error());
    s.labels = std::move(*labels);
  }
  return s;
}

std::string summary_fingerprint(const TraySummary& s) {
  // Every text with its length in front, so no two different summaries give the same text.
  std::string out;
  out.reserve(256 + s.apps.size() * 64);
  // Example: a tooltip "a:b" is written as "3:a:b", so a colon inside a text cannot be taken for a
  // boundary.
  auto text = [&out](const std::string& t) {
    out += std::to_string(t.size());
    out.push_back(':');
    out += t;
  };
  text(s.tooltip);
  // attention is written as bare digits right after the tooltip text. Then come 'M' or 'm' for
  // muted, the app count, a '[' before the app triples, and the nine labels in a fixed order.
  out += std::to_string(s.attention);
  out.push_back(s.muted ? 'M' : 'm');
  out += std::to_string(s.apps.size());
  out.push_back('[');
  for (const auto& a : s.apps) {
    text(a.key);
    text(a.name);
    text(a.state);
  }
  const auto& l = s.labels;
  for (const std::string* t : {&l.open, &l.read_now, &l.apps, &l.no_apps, &l.mute, &l.unmute, &l.update, &l.settings,
                               &l.quit})
    text(*t);
  return out;
}

TrayLabels default_tray_labels() {
  return TrayLabels{};
}

std::string sanitize_label(std::string_view text, std::size_t limit) {
  std::u32string out;
  // Runs of control and white-space characters become one space. pending_space is only set once
  // text exists and is only written before a following character, so leading and trailing runs
  // vanish: "  a\t\nb " gives "a b".
  bool pending_space = false;
  for (char32_t c : to_code_points(text)) {
    if (is_control_code_point(c) || is_white_space(c)) {
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out.push_back(U' ');
    pending_space = false;
    out.push_back(c);
  }
  // A label over `limit` code points keeps limit - 1 of them plus an ellipsis, so it ends exactly
  // `limit` long. With limit 5, "abcdefg" gives "abcd…"; limit 0 gives empty text.
  if (out.size() > limit) {
    out.resize(limit == 0 ? 0 : limit - 1);
    if (limit > 0) out.push_back(U'\u2026');
  }
  return from_code_points(out);
}

std::string slug_key(std::string_view text) {
  std::u32string points = to_code_points(text);
  // Everything from the first colon, middle dot or opening parenthesis on is dropped, so "Recent
  // Apps: 3" is slugged from "Recent Apps ".
  std::size_t end = points.find_first_of(U":\u00B7(");
  if (end != std::u32string::npos) points.resize(end);
  std::u32string out;
  // Letters and digits are lower-cased; space, hyphen and underscore become one hyphen, never
  // leading or doubled; everything else is dropped. "Recent Apps " becomes "recent-apps" once the
  // trailing hyphen goes, and text with nothing left becomes "sub".
  for (char32_t c : points) {
    if (is_alphanumeric(c)) {
      append_lower(out, c);
    } else if (c == U' ' || c == U'-' || c == U'_') {
      if (!out.empty() && out.back() != U'-') out.push_back(U'-');
    }
  }
  while (!out.empty() && out.back() == U'-') out.pop_back();
  return out.empty() ? "sub" : from_code_points(out);
}

MenuModel tray_app_items(const std::vector<TrayApp>& apps) {
  MenuModel items;
  for (const auto& app : apps) {
    // At most 30 items are made, and apps skipped below do not count towards that limit.
    if (items.size() >= kMaxAppItems) break;
    std::u32string key = to_code_points(app.key);
    // An app with an empty key, or a key holding a control character, gets no item.
    if (key.empty()) continue;
    bool has_control = false;
    for (char32_t c : key) has_control = has_control || is_control_code_point(c);
    if (has_control) continue;
    std::string name = sanitize_label(app.name, kAppNameLimit);
    std::string state = sanitize_label(app.state, kAppStateLimit);
    // With a state, name "Mail" and state "2 new" give the label "Mail  ·  2 new"; without a state
    // the label is just the name.
    std::string label = state.empty() ? name : name + "  \u00B7  " + state;
    // The key is cut to 200 code points, after the checks, before it becomes part of the id
    // "tray-app:<key>".
    if (key.size() > kAppKeyInId) key.resize(kAppKeyInId);
    items.push_back(MenuNode::item("tray-app:" + from_code_points(key), std::move(label)));
  }
  return items;
}

MenuModel build_tray_menu_model(const TraySummary& s) {
  const auto& l = s.labels;
  // No apps at all gives one disabled "tray-none" item. Apps that tray_app_items skipped entirely
  // leave the submenu empty instead.
  MenuModel apps = s.apps.empty() ? MenuModel{MenuNode::item("tray-none", sanitize_label(l.no_apps, kLabelLimit), false)}
                                  : tray_app_items(s.apps);
  // Fixed layout: open, read now, separator, the Apps submenu, separator, mute, update, settings,
  // separator, quit.
  MenuModel root;
  root.push_back(MenuNode::item("tray-open", sanitize_label(l.open, kLabelLimit)));
  root.push_back(MenuNode::item("tray-read", sanitize_label(l.read_now, kLabelLimit)));
  root.push_back(MenuNode::separator());
  root.push_back(MenuNode::submenu("apps", sanitize_label(l.apps, kSubLabelLimit), std::move(apps)));
  root.push_back(MenuNode::separator());
  // The mute entry keeps the id "tray-mute" in both states; only its label follows `muted`.
  root.push_back(MenuNode::item("tray-mute", sanitize_label(s.muted ? l.unmute : l.mute, kLabelLimit)));
  root.push_back(MenuNode::item("tray-update", sanitize_label(l.update, kLabelLimit)));
  root.push_back(MenuNode::item("tray-settings", sanitize_label(l.settings, kLabelLimit)));
  root.push_back(MenuNode::separator());
  root.push_back(MenuNode::item("tray-quit", sanitize_label(l.quit, kLabelLimit)));
  return root;
}

MenuModel normalize_menu_keys(const MenuModel& nodes) {
  MenuModel out;
  out.reserve(nodes.size());
  for (const auto& n : nodes) {
    if (n.kind != MenuNode::Kind::submenu) {
      out.push_back(n);
      continue;
    }
    // A submenu without a key is keyed by its label's slug. Its children are normalised first and
    // their sibling keys made unique. Keys at this level are left for the caller's
    // dedupe_sub_keys.
    out.push_back(MenuNode::submenu(slug_key(n.key.empty() ? n.label : n.key), n.label,
                                    dedupe_sub_keys(normalize_menu_keys(n.items))));
  }
  return out;
}

MenuModel dedupe_sub_keys(MenuModel nodes) {
  std::map<std::string, std::uint64_t> seen;
  for (auto& n : nodes) {
    if (n.kind != MenuNode::Kind::submenu) continue;
    // Counts per key at this level only: the first "apps" stays, the second becomes "apps-2", the
    // third "apps-3". Items and separators keep their ids.
    auto count = ++seen[n.key];
    if (count > 1) n.key += "-" + std::to_string(count);
  }
  return nodes;
}

bool menu_nodes_equal(const MenuNode& a, const MenuNode& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    // Separators carry no data, so any two are equal. Items compare enabled, id and label;
    // submenus compare key, label and their children in order.
    case MenuNode::Kind::separator: return true;
    case MenuNode::Kind::item: return a.enabled == b.enabled && a.id == b.id && a.label == b.label;
    case MenuNode::Kind::submenu: return a.key == b.key && a.label == b.label && menu_models_equal(a.items, b.items);
  }
  // Reached only for a kind outside the three enumerators.
  return false;
}

bool menu_models_equal(const MenuModel& a, const MenuModel& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!menu_nodes_equal(a[i], b[i])) return false;
  }
  return true;
}

bool panel_path_gone(const MenuModel& model, bool pinned, const std::vector<std::string>& path) {
  // A pinned panel, or a root panel with an empty path, never counts as gone.
  if (pinned || path.empty()) return false;
  const MenuModel* list = &model;
  // Each key is looked up among the submenus of the current level, and the walk descends into the
  // match. For path {"apps"}, the panel is gone once no root submenu has the key "apps".
  for (const auto& key : path) {
    const MenuNode* found = nullptr;
    for (const auto& n : *list) {
      if (n.kind == MenuNode::Kind::submenu && n.key == key) {
        found = &n;
        break;
      }
    }
    if (!found) return true;
    list = &found->items;
  }
  return false;
}

std::string menu_model_json(const MenuModel& nodes) {
  std::string out;
  dump_nodes(out, nodes);
  return out;
}

MenuModel clone_menu_nodes(const MenuModel& nodes) {
  // A copy by value, deep through every nested items list.
  return nodes;
}

void drop_menu_nodes(MenuModel& nodes) {
  // Swapping with an empty temporary also releases the storage, which clear() would keep.
  MenuModel().swap(nodes);
}

MenuModel final_tray_model(const TraySummary& summary) {
  // Root-level dedupe runs last because normalize_menu_keys only dedupes nested levels.
  return dedupe_sub_keys(normalize_menu_keys(build_tray_menu_model(summary)));
}

MenuModel initial_tray_model() {
  // Uses default labels and no apps, so the apps submenu holds the disabled "No apps yet" item.
  return final_tray_model(TraySummary{});
}

}  // namespace tw
