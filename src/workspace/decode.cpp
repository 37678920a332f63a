// Reading workspace records from JSON. Decoding is lenient at the level of records and sections
// (state.json keeps whatever can still be read) and strict inside them: every member has one
// JSON type and width, and a member named twice is refused.
#include <algorithm>
#include <array>
#include <span>
#include <limits>
#include <unordered_set>

#include "core/str_cat.h"
#include "core/strict_json.h"
#include "core/utf8.h"
#include "workspace/json.h"

namespace tw {
namespace {

using OJson = nlohmann::ordered_json;
// Every decoder answers either a record or the text of its first problem.
template <class T>
using Decoded = std::expected<T, std::string>;

using strict::kOptional;
using strict::kRequired;
using strict::member;
using strict::Shape;

// Only the exact lowercase words match; "Play" gives unknown variant `Play`, and a non-string is
// an invalid type.
Decoded<AccountKind> read_account_kind(const OJson& value) {
  if (!value.is_string()) return strict::invalid_type(value, "`play` or `apple`");
  const auto& text = value.get_ref<const std::string&>();
  if (text == "play") return AccountKind::play;
  if (text == "apple") return AccountKind::apple;
  return std::unexpected(str_cat("unknown variant `", text, "`, expected `play` or `apple`"));
}

// Pairs a decoder's filled record with read_record's answer: any problem discards the record.
template <class T>
Decoded<T> finish(T record, std::optional<std::string> problem) {
  if (problem) return std::unexpected(std::move(*problem));
  return record;
}

// ---- Settings and overrides ------------------------------------------------------------------

Decoded<QuietHours> decode_quiet_hours(const OJson& value) {
  // Starts from the defaults, so members missing from the JSON keep default values rather than
  // those of a plain QuietHours.
  QuietHours out = default_quiet_hours();
  const strict::Field fields[] = {
      member("enabled", kOptional, out.enabled, strict::boolean),
      member("from", kOptional, out.from, strict::text),
      member("to", kOptional, out.to, strict::text),
  };
  // read_record writes each decoded value into out's members through the fields, so out is
  // returned only after that call.
  auto problem = strict::read_record(value, "QuietHours", fields, Shape::object_only);
  return finish(std::move(out), std::move(problem));
}

Decoded<RefreshSettings> decode_refresh_settings(const OJson& value) {
  RefreshSettings out;
  const strict::Field fields[] = {
      member("autoMinutes", kOptional, out.auto_minutes, strict::integer<std::uint32_t>),
      member("onLaunch", kOptional, out.on_launch, strict::boolean),
      member("parallel", kOptional, out.parallel, strict::integer<std::uint8_t>),
      member("icons", kOptional, out.icons, strict::boolean),
      member("autoRead", kOptional, out.auto_read, strict::boolean),
      member("everyMinutes", kOptional, out.every_minutes, strict::integer<std::uint32_t>),
  };
  auto problem = strict::read_record(value, "RefreshSettings", fields, Shape::object_only);
  return finish(std::move(out), std::move(problem));
}

Decoded<CacheSettings> decode_cache_settings(const OJson& value) {
  CacheSettings out;
  // keepDays is read at uint32 width, so a negative or too-wide value is a problem rather than a
  // wrapped number.
  const strict::Field fields[] = {member("keepDays", kOptional, out.keep_days, strict::integer<std::uint32_t>)};
  auto problem = strict::read_record(value, "CacheSettings", fields, Shape::object_only);
  return finish(std::move(out), std::move(problem));
}

Decoded<NotifySettings> decode_notify_settings(const OJson& value) {
  NotifySettings out;
  const strict::Field fields[] = {
      member("reviewState", kOptional, out.review_state, strict::boolean),
      member("rejected", kOptional, out.rejected, strict::boolean),
      member("approved", kOptional, out.approved, strict::boolean),
      member("live", kOptional, out.live, strict::boolean),
      member("lowReviews", kOptional, out.low_reviews, strict::boolean),
      member("crash", kOptional, out.crash, strict::boolean),
      member("quietHours", kOptional, out.quiet_hours, decode_quiet_hours),
  };
  // quietHours is read by a nested decoder, so a problem inside it fails the whole notify record.
  auto problem = strict::read_record(value, "NotifySettings", fields, Shape::object_only);
  return finish(std::move(out), std::move(problem));
}

Decoded<Pair> decode_pair(const OJson& value) {
  Pair out;
  const strict::Field fields[] = {
      member("ios", kRequired, out.ios, strict::text),
      member("android", kRequired, out.android, strict::text),
  };
  // Both keys are required here; whether they are valid store keys is checked later by
  // check_overrides, not by the decoder.
  auto problem = strict::read_record(value, "Pair", fields, Shape::object_only);
  return finish(std::move(out), std::move(problem));
}

Decoded<Link> decode_link(const OJson& value) {
  Link out;
  const strict::Field fields[] = {
      member("key", kRequired, out.key, strict::text),
      member("project", kRequired, out.project, strict::text),
  };
  auto problem = strict::read_record(value, "Link", fields, Shape::object_only);
  return finish(std::move(out), std::move(problem));
}

Decoded<AppStudio> decode_app_studio(const OJson& value) {
  AppStudio out;
  const strict::Field fields[] = {
      member("key", kRequired, out.key, strict::text),
      member("studio", kRequired, out.studio, strict::text),
  };
  auto problem = strict::read_record(value, "AppStudio", fields, Shape::object_only);
  return finish(std::move(out), std::move(problem));
}

// ---- The saved workspace -----------------------------------------------------------------------

// The last occurrence of a top-level member, as JSON readers commonly take it.
const OJson* top_level_member(const OJson& object, std::string_view name) {
  // Scans every member rather than stopping at the first, so a name given twice resolves to its
  // last value; {"version":1,"version":3} reads 3.
  const OJson* found = nullptr;
  for (const auto& [member_name, value] : object.items()) {
    if (member_name == name) found = &value;
  }
  return found;
}

// Whether the next save would lose something that no message names: a member this program
// does not know or one given twice, or a list section that holds something but not a list.
bool drops_silently(const OJson& object) {
  // Seven top-level names are known: any other name, or any name seen twice, counts as a silent
  // drop.
  static constexpr std::array<std::string_view, 7> kKnown = {"version",   "projects", "accounts", "studios",
                                                              "overrides", "settings", "menuPins"};
  std::unordered_set<std::string> seen;
  for (const auto& [name, value] : object.items()) {
    if (std::ranges::find(kKnown, name) == kKnown.end() || !seen.insert(name).second) return true;
  }
  for (std::string_view list : {"projects", "accounts", "studios", "menuPins"}) {
    const OJson* section = top_level_member(object, list);
    // null counts as absent, but a string or number where a list belongs would be skipped by
    // decode_list_section with no message.
    if (section != nullptr && !section->is_null() && !section->is_array()) return true;
  }
  return false;
}

// Member names of every record inside the file, for drops_inside_records.
using Names = std::span<const std::string_view>;
// These lists must match the members each decoder reads; a name missing here would mark every file
// that uses it as partial.
constexpr std::string_view kProjectNames[] = {"id", "path", "name", "playAccount", "appleAccount", "added"};
constexpr std::string_view kAccountNames[] = {"id", "label", "kind", "created", "studio", "profile", "developerId"};
constexpr std::string_view kStudioNames[] = {"id", "name", "color", "logo", "created"};
constexpr std::string_view kPinNames[] = {"path", "x", "y"};
constexpr std::string_view kOverridesNames[] = {"pairs", "unpairs", "links", "appStudio", "ignored"};
constexpr std::string_view kPairNames[] = {"ios", "android"};
constexpr std::string_view kLinkNames[] = {"key", "project"};
constexpr std::string_view kAppStudioNames[] = {"key", "studio"};
constexpr std::string_view kSettingsNames[] = {"refresh", "cache", "notify", "channel"};
constexpr std::string_view kRefreshNames[] = {"autoMinutes", "onLaunch", "parallel",
                                              "icons",       "autoRead", "everyMinutes"};
constexpr std::string_view kCacheNames[] = {"keepDays"};
constexpr std::string_view kNotifyNames[] = {"reviewState", "rejected", "approved",  "live",
                                             "lowReviews",  "crash",    "quietHours"};
constexpr std::string_view kQuietHoursNames[] = {"enabled", "from", "to"};

// Whether an object has a member the record does not name (the decoders skip those).
bool has_unknown_member(const OJson* value, Names known) {
  // A null, absent or non-object value reports no unknown member; a wrong type is left for the
  // decoders to report.
  if (value == nullptr || !value->is_object()) return false;
  for (const auto& [name, member] : value->items()) {
    if (std::ranges::find(known, name) == known.end()) return true;
  }
  return false;
}

// A nested member by name, or null when the parent is absent or not an object, so the chains in
// drops_inside_records need no checks of their own.
const OJson* inner_member(const OJson* value, std::string_view name) {
  if (value == nullptr || !value->is_object()) return nullptr;
  const auto found = value->find(std::string(name));
  return found == value->end() ? nullptr : &*found;
}

// Only elements that are objects are inspected; other elements pass.
bool any_element_has_unknown_member(const OJson* list, Names known) {
  if (list == nullptr || !list->is_array()) return false;
  return std::ranges::any_of(*list, [&](const OJson& element) { return has_unknown_member(&element, known); });
}

// Whether a record inside the file holds a member that decoding skips, so that the next save
// would lose it without any message: an unknown member of an app folder, account, studio, pin,
// of the overrides and their entries, or of the settings at any depth.
bool drops_inside_records(const OJson& object) {
  // settings and overrides are taken from the last top-level occurrence, the same one
  // decode_saved_workspace decodes.
  const OJson* overrides = top_level_member(object, "overrides");
  const OJson* settings = top_level_member(object, "settings");
  const OJson* notify = inner_member(settings, "notify");
  return any_element_has_unknown_member(top_level_member(object, "projects"), kProjectNames) ||
         any_element_has_unknown_member(top_level_member(object, "accounts"), kAccountNames) ||
         any_element_has_unknown_member(top_level_member(object, "studios"), kStudioNames) ||
         any_element_has_unknown_member(top_level_member(object, "menuPins"), kPinNames) ||
         has_unknown_member(overrides, kOverridesNames) ||
         any_element_has_unknown_member(inner_member(overrides, "pairs"), kPairNames) ||
         any_element_has_unknown_member(inner_member(overrides, "unpairs"), kPairNames) ||
         any_element_has_unknown_member(inner_member(overrides, "links"), kLinkNames) ||
         any_element_has_unknown_member(inner_member(overrides, "appStudio"), kAppStudioNames) ||
         has_unknown_member(settings, kSettingsNames) ||
         has_unknown_member(inner_member(settings, "refresh"), kRefreshNames) ||
         has_unknown_member(inner_member(settings, "cache"), kCacheNames) ||
         has_unknown_member(notify, kNotifyNames) ||
         has_unknown_member(inner_member(notify, "quietHours"), kQuietHoursNames);
}

// The stored format, clamped to uint32. An absent, negative, fractional or non-numeric version
// counts as format 1, and 2^40 becomes 4294967295.
std::uint32_t stored_format(const OJson* version) {
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  if (version == nullptr) return 1;
  if (version->is_number_unsigned()) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(version->get<std::uint64_t>(), kMax));
  }
  // Non-negative values held as signed integers land here; a negative one falls through to 1.
  if (version->is_number_integer() && version->get<std::int64_t>() >= 0) {
    return static_cast<std::uint32_t>(std::min<std::int64_t>(version->get<std::int64_t>(), kMax));
  }
  return 1;
}

template <class T, class Decode>
std::vector<T> decode_list_section(const OJson* section, std::string_view name, Decode decode,
                                   std::vector<std::string>& messages) {
  std::vector<T> out;
  // A missing or non-list section yields an empty list; drops_silently flags the non-list case.
  if (section == nullptr || !section->is_array()) return out;
  for (std::size_t i = 0; i < section->size(); ++i) {
    auto decoded = decode((*section)[i]);
    if (decoded) {
      out.push_back(std::move(*decoded));
    } else {
      // A bad element is dropped and named by its index, e.g. "accounts[2] dropped: ...", while
      // the remaining elements still load.
      messages.push_back(str_cat(name, "[", i, "] dropped: ", decoded.error()));
    }
  }
  return out;
}

// The same set that space_at_front recognises in the version parser, here tested as code points.
bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Empty text counts as blank, but invalid UTF-8 does not, so a name holding a broken byte is kept
// as it is.
bool is_blank(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8_sequence_length(text, at);
    if (length == 0 || !is_unicode_white_space(utf8_code_point(text, at, length))) return false;
    at += length;
  }
  return true;
}

// The path's last component, or none for an empty path, the root, or a path ending in "..".
std::optional<std::string> final_component(std::string_view path) {
  std::vector<std::string_view> parts;
  // Runs up to path.size() inclusive, so the part after the last slash is visited too; empty parts
  // from "//" or a trailing slash are skipped.
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, slash - start);
    // "." only counts where it leads a relative path; elsewhere it names nothing.
    if (!part.empty() && !(part == "." && !(start == 0 && parts.empty()))) parts.push_back(part);
    start = slash + 1;
  }
  // "/a/b/" gives b; "./", "a/.." and "/" give none.
  if (parts.empty() || parts.back() == "." || parts.back() == "..") return std::nullopt;
  return std::string(parts.back());
}

}  // namespace

// id and path are required; a missing or blank name is filled in later from the path.
std::expected<Project, std::string> decode_project(const OJson& value) {
  Project out;
  const strict::Field fields[] = {
      member("id", kRequired, out.id, strict::text),
      member("path", kRequired, out.path, strict::text),
      member("name", kOptional, out.name, strict::text),
      member("playAccount", kOptional, out.play_account, strict::optional_text),
      member("appleAccount", kOptional, out.apple_account, strict::optional_text),
      member("added", kOptional, out.added, strict::text),
  };
  auto problem = strict::read_record(value, "Project", fields, Shape::object_or_array);
  return finish(std::move(out), std::move(problem));
}

std::expected<Account, std::string> decode_account(const OJson& value) {
  Account out;
  const strict::Field fields[] = {
      member("id", kRequired, out.id, strict::text),
      member("label", kRequired, out.label, strict::text),
      member("kind", kRequired, out.kind, read_account_kind),
      member("created", kRequired, out.created, strict::text),
      member("studio", kOptional, out.studio, strict::optional_text),
      member("profile", kOptional, out.profile, strict::optional_text),
      member("developerId", kOptional, out.developer_id, strict::optional_text),
  };
  // kind goes through read_account_kind, so an unknown kind drops only this account from the list.
  auto problem = strict::read_record(value, "Account", fields, Shape::object_or_array);
  return finish(std::move(out), std::move(problem));
}

std::expected<Studio, std::string> decode_studio(const OJson& value) {
  Studio out;
  const strict::Field fields[] = {
      member("id", kRequired, out.id, strict::text),
      member("name", kRequired, out.name, strict::text),
      member("color", kRequired, out.color, strict::text),
      member("logo", kOptional, out.logo, strict::optional_text),
      member("created", kRequired, out.created, strict::text),
  };
  auto problem = strict::read_record(value, "Studio", fields, Shape::object_or_array);
  return finish(std::move(out), std::move(problem));
}

// x and y are signed 32-bit, so a value beyond that range drops the pin.
std::expected<PinRecord, std::string> decode_pin_record(const OJson& value) {
  PinRecord out;
  const strict::Field fields[] = {
      member("path", kRequired, out.path, strict::text_list),
      member("x", kRequired, out.x, strict::integer<std::int32_t>),
      member("y", kRequired, out.y, strict::integer<std::int32_t>),
  };
  auto problem = strict::read_record(value, "PinRecord", fields, Shape::object_or_array);
  return finish(std::move(out), std::move(problem));
}

std::expected<Settings, std::string> decode_settings(const OJson& value) {
  // Starts from default_settings, so absent sections and members keep their defaults.
  Settings out = default_settings();
  const strict::Field fields[] = {
      member("refresh", kOptional, out.refresh, decode_refresh_settings),
      member("cache", kOptional, out.cache, decode_cache_settings),
      member("notify", kOptional, out.notify, decode_notify_settings),
      member("channel", kOptional, out.channel, strict::text),
  };
  auto problem = strict::read_record(value, "Settings", fields, Shape::object_only);
  return finish(std::move(out), std::move(problem));
}

std::expected<Settings, std::string> decode_settings(const nlohmann::json& value) {
  // Converts to the ordered form first, so both JSON kinds share one decoder.
  return decode_settings(OJson(value));
}

std::expected<Overrides, std::string> decode_overrides(const OJson& value) {
  Overrides out;
  // pairs and unpairs share one list reader.
  const auto pairs = [](const OJson& list) { return strict::list<Pair>(list, decode_pair); };
  const auto links = [](const OJson& list) { return strict::list<Link>(list, decode_link); };
  const auto app_studio = [](const OJson& list) { return strict::list<AppStudio>(list, decode_app_studio); };
  const strict::Field fields[] = {
      member("pairs", kOptional, out.pairs, pairs),
      member("unpairs", kOptional, out.unpairs, pairs),
      member("links", kOptional, out.links, links),
      member("appStudio", kOptional, out.app_studio, app_studio),
      member("ignored", kOptional, out.ignored, strict::text_list),
  };
  auto problem = strict::read_record(value, "Overrides", fields, Shape::object_only);
  return finish(std::move(out), std::move(problem));
}

std::expected<Overrides, std::string> decode_overrides(const nlohmann::json& value) {
  return decode_overrides(OJson(value));
}

DecodedWorkspace decode_saved_workspace(const OJson& object) {
  DecodedWorkspace out;
  // Read first because the format decides whether a settings or overrides section of the wrong
  // kind is ignored or reported.
  out.format = stored_format(top_level_member(object, "version"));
  // Formats 0 and 1 migrate by counting a section of the wrong kind as absent; from format 2
  // on, a settings or overrides section that cannot be read is reported.
  const bool migrating = out.format < kCurrentStateFormat;
  auto& messages = out.messages;
  Workspace& workspace = out.workspace;

  // Messages collect in section order (projects, accounts, studios, overrides, settings, pins)
  // and, within a list, in element order.
  workspace.projects = decode_list_section<Project>(top_level_member(object, "projects"), "projects",
                                                    decode_project, messages);
  workspace.accounts = decode_list_section<Account>(top_level_member(object, "accounts"), "accounts",
                                                    decode_account, messages);
  workspace.studios =
      decode_list_section<Studio>(top_level_member(object, "studios"), "studios", decode_studio, messages);

  const OJson* overrides = top_level_member(object, "overrides");
  // Absent or null keeps the defaults with no message; in a migrating file a non-object also
  // counts as absent, while from format 2 on it is decoded and its error reported.
  if (overrides != nullptr && !overrides->is_null() && !(migrating && !overrides->is_object())) {
    if (auto decoded = decode_overrides(*overrides)) {
      workspace.overrides = std::move(*decoded);
    } else {
      // The section is reset whole: a problem anywhere inside it discards all of it.
      messages.push_back(str_cat("overrides reset to defaults: ", decoded.error()));
    }
  }

  const OJson* settings = top_level_member(object, "settings");
  if (settings != nullptr && !settings->is_null() && !(migrating && !settings->is_object())) {
    if (auto decoded = decode_settings(*settings)) {
      workspace.settings = std::move(*decoded);
    } else {
      messages.push_back(str_cat("settings reset to defaults: ", decoded.error()));
    }
  }

  workspace.menu_pins = decode_list_section<PinRecord>(top_level_member(object, "menuPins"), "menuPins",
                                                       decode_pin_record, messages);

  // One app folder per id: the first in the file wins.
  std::vector<Project> unique;
  // Duplicates are removed before the partial flag is set, so a repeated id marks the load as
  // partial.
  std::unordered_set<std::string> ids;
  for (auto& project : workspace.projects) {
    if (ids.insert(project.id).second) unique.push_back(std::move(project));
  }
  const bool dropped_duplicates = unique.size() != workspace.projects.size();
  workspace.projects = std::move(unique);
  // partial means that saving back would lose something: a reported message, a dropped duplicate,
  // or data that decoding skips without saying so.
  out.partial = !messages.empty() || dropped_duplicates || drops_silently(object) || drops_inside_records(object);

  for (auto& project : workspace.projects) {
    // Runs after deduplication; a blank name becomes the path's last component, e.g. "/work/shop/"
    // gives shop, or App when there is none.
    if (is_blank(project.name)) project.name = final_component(project.path).value_or("App");
  }

  // Formats below 3 are stored as kCurrentStateFormat; 3 and above are kept as read.
  workspace.version = out.format >= 3 ? out.format : kCurrentStateFormat;
  return out;
}

// ---- Parsing -----------------------------------------------------------------------------------

namespace {

// Builds the document from the reader's events. Unlike the reader's own document builder it
// keeps a member whose name repeats, so the record decoders can refuse it.
class KeepDuplicatesBuilder {
 public:
  using number_integer_t = OJson::number_integer_t;
  using number_unsigned_t = OJson::number_unsigned_t;
  using number_float_t = OJson::number_float_t;
  using string_t = OJson::string_t;
  using binary_t = OJson::binary_t;

  // Each handler returns true to keep the reader going; returning false ends sax_parse with
  // failure.
  bool null() { return add(OJson(nullptr)); }
  bool boolean(bool value) { return add(OJson(value)); }
  bool number_integer(number_integer_t value) { return add(OJson(value)); }
  bool number_unsigned(number_unsigned_t value) { return add(OJson(value)); }
  // 99999999999999999999 has no '.', 'e' or 'E' and becomes the uint64 maximum;
  // -99999999999999999999 becomes the int64 minimum.
  bool number_float(number_float_t value, const string_t& lexeme) {
    // An integer too long for 64 bits arrives here; it stays an integer, clamped, so that a
    // format number is still capped and a width check still sees an integer out of range.
    if (lexeme.find_first_of(".eE") == string_t::npos) {
      if (lexeme.starts_with('-')) return add(OJson(std::numeric_limits<number_integer_t>::min()));
      return add(OJson(std::numeric_limits<number_unsigned_t>::max()));
    }
    return add(OJson(value));
  }
  bool string(string_t& value) { return add(OJson(std::move(value))); }
  // JSON text never produces binary values; refusing one ends the parse.
  bool binary(binary_t&) { return false; }
  bool start_object(std::size_t) { return open(OJson::object()); }
  // The name is held until its value arrives in append, which moves it into the open object's
  // member list.
  bool key(string_t& name) {
    key_ = std::move(name);
    return true;
  }
  bool end_object() {
    // The members move into the object in one go: growing the object member by member would
    // copy (not move) every member at each reallocation, since its names are const.
    Frame& frame = open_.back();
    // Works on the ordered map's underlying vector, so members are appended as they are, and a
    // repeated name survives instead of being looked up and merged.
    auto& members = static_cast<OJson::object_t::Container&>(frame.value->get_ref<OJson::object_t&>());
    members.reserve(frame.members.size());
    for (auto& [name, value] : frame.members) members.emplace_back(std::move(name), std::move(value));
    // Once popped, nothing points into the closed container any more, so its parent may grow and
    // move it.
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) { return open(OJson::array()); }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  // Any syntax error ends the parse with failure; the reader's message is not kept.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  // Moves the document out; the builder holds nothing useful afterwards.
  OJson take() { return std::move(root_); }

 private:
  struct Frame {
    // Points at the container inside its parent, or at root_; this stays valid because only the
    // innermost container grows.
    OJson* value;
    std::vector<std::pair<std::string, OJson>> members;  // of an object, until it closes
  };

  // Appends to the innermost open container; only that one grows, so the pointers to the
  // containers around it stay valid.
  OJson* append(OJson value) {
    // With nothing open, the value is the document itself, whether it is a scalar or the top-level
    // container.
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Frame& frame = open_.back();
    if (frame.value->is_array()) {
      frame.value->push_back(std::move(value));
      return &frame.value->back();
    }
    // Object members collect in the frame rather than in the object until end_object moves them
    // in.
    frame.members.emplace_back(std::move(key_), std::move(value));
    return &frame.members.back().second;
  }
  bool add(OJson value) {
    append(std::move(value));
    return true;
  }
  bool open(OJson container) {
    OJson* opened = append(std::move(container));
    open_.push_back(Frame{opened, {}});
    return true;
  }

  OJson root_;
  std::vector<Frame> open_;
  // The last key read, consumed by the next value appended to an object.
  string_t key_;
};

}  // namespace

std::optional<OJson> parse_json_keeping_duplicates(std::string_view text) {
  KeepDuplicatesBuilder builder;
  // In its default strict mode sax_parse also refuses text after the value; on any failure no
  // partial document is returned.
  if (!OJson::sax_parse(text, &builder)) return std::nullopt;
  return builder.take();
}

}  // namespace tw
