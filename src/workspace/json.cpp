// Writing the workspace records as JSON and as the text of state.json.
#include "workspace/json.h"

#include <cstdio>

#include "core/utf8.h"

namespace tw {
namespace {

using OJson = nlohmann::ordered_json;

// An absent text becomes JSON null rather than a missing member, so each record built with it
// keeps the same set of keys whether or not the value is set.
OJson optional_text(const std::optional<std::string>& text) { return text ? OJson(*text) : OJson(nullptr); }

OJson text_list(const std::vector<std::string>& texts) {
  OJson out = OJson::array();
  for (const auto& text : texts) out.push_back(text);
  return out;
}

// Converts each record with the given function and keeps the vector's order; an empty vector gives
// [] rather than null, so every list section is written as an array.
template <class Record, class ToJson>
OJson record_list(const std::vector<Record>& records, ToJson to_json) {
  OJson out = OJson::array();
  for (const auto& record : records) out.push_back(to_json(record));
  return out;
}

OJson pair_to_json(const Pair& pair) { return {{"ios", pair.ios}, {"android", pair.android}}; }
OJson link_to_json(const Link& link) { return {{"key", link.key}, {"project", link.project}}; }
OJson app_studio_to_json(const AppStudio& entry) { return {{"key", entry.key}, {"studio", entry.studio}}; }

// Quotation mark, backslash and control characters escaped, everything else as it is. A byte
// that is not part of well-formed UTF-8 becomes U+FFFD: the file must stay readable as UTF-8.
void append_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    // A length of 0 means the byte at this position does not start a well-formed sequence. Only
    // that one byte is replaced, and scanning goes on at the next byte, so "a", 0xFF, "b" becomes
    // a, U+FFFD, b.
    const std::size_t length = utf8_sequence_length(text, at);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++at;
      continue;
    }
    at += length;
    // `at` already points past the sequence, so the substring starts at at - length. Multi-byte
    // characters are copied unchanged and never escaped.
    if (length > 1) {
      out.append(text.substr(at - length, length));
      continue;
    }
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", byte);
          out += escape;
        } else {
          out.push_back(static_cast<char>(byte));
        }
    }
  }
  out.push_back('"');
}

// Writes `value` nested at `depth`, with two spaces per level. Members keep the ordered_json
// insertion order, which the *_to_json builders fix, and an empty object or array stays on one
// line as {} or [].
void append_pretty(std::string& out, const OJson& value, int depth) {
  const auto indent = [&](int level) { out.append(static_cast<std::size_t>(level) * 2, ' '); };
  switch (value.type()) {
    case OJson::value_t::object: {
      if (value.empty()) {
        out += "{}";
        return;
      }
      out += "{\n";
      bool first = true;
      for (const auto& [name, member] : value.items()) {
        // The separator is written before every member except the first, so no trailing comma
        // appears before the closing brace.
        if (!first) out += ",\n";
        first = false;
        indent(depth + 1);
        // Member names pass through append_quoted as well, so they get the same escaping and
        // U+FFFD replacement as string values.
        append_quoted(out, name);
        out += ": ";
        append_pretty(out, member, depth + 1);
      }
      // The closing brace goes on its own line at the parent's indent, so a top-level object ends
      // with a line feed and "}".
      out += "\n";
      indent(depth);
      out += "}";
      return;
    }
    case OJson::value_t::array: {
      if (value.empty()) {
        out += "[]";
        return;
      }
      out += "[\n";
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ",\n";
        first = false;
        indent(depth + 1);
        append_pretty(out, element, depth + 1);
      }
      out += "\n";
      indent(depth);
      out += "]";
      return;
    }
    case OJson::value_t::string:
      append_quoted(out, value.get_ref<const std::string&>());
      return;
    default:  // null, booleans and integers; the records hold no other kind
      // dump() gives the compact form of these scalars: null, true, false or the digits of the
      // integer.
      out += value.dump();
      return;
  }
}

}  // namespace

OJson project_to_json(const Project& project) {
  // ordered_json keeps the initializer order, so "id" is always the first member written and
  // "added" the last.
  return {{"id", project.id},
          {"path", project.path},
          {"name", project.name},
          {"playAccount", optional_text(project.play_account)},
          {"appleAccount", optional_text(project.apple_account)},
          {"added", project.added}};
}

OJson account_to_json(const Account& account) {
  OJson out = {{"id", account.id},
               {"label", account.label},
               {"kind", account.kind == AccountKind::apple ? "apple" : "play"},
               {"created", account.created},
               {"studio", optional_text(account.studio)},
               {"profile", optional_text(account.profile)}};
  // developerId is left out when absent instead of being null, and when present it is appended
  // after "profile".
  if (account.developer_id) out["developerId"] = *account.developer_id;
  return out;
}

OJson studio_to_json(const Studio& studio) {
  return {{"id", studio.id},
          {"name", studio.name},
          {"color", studio.color},
          {"logo", optional_text(studio.logo)},
          {"created", studio.created}};
}

OJson pin_record_to_json(const PinRecord& pin) {
  // The pin's path is written as an array of strings, one element per entry.
  return {{"path", text_list(pin.path)}, {"x", pin.x}, {"y", pin.y}};
}

OJson settings_to_json(const Settings& settings) {
  const RefreshSettings& refresh = settings.refresh;
  const NotifySettings& notify = settings.notify;
  // Every settings member is written every time, nested as refresh, cache, notify with its
  // quietHours, then channel.
  return {{"refresh",
           {{"autoMinutes", refresh.auto_minutes},
            {"onLaunch", refresh.on_launch},
            {"parallel", refresh.parallel},
            {"icons", refresh.icons},
            {"autoRead", refresh.auto_read},
            {"everyMinutes", refresh.every_minutes}}},
          {"cache", {{"keepDays", settings.cache.keep_days}}},
          {"notify",
           {{"reviewState", notify.review_state},
            {"rejected", notify.rejected},
            {"approved", notify.approved},
            {"live", notify.live},
            {"lowReviews", notify.low_reviews},
            {"crash", notify.crash},
            {"quietHours",
             {{"enabled", notify.quiet_hours.enabled},
              {"from", notify.quiet_hours.from},
              {"to", notify.quiet_hours.to}}}}},
          {"channel", settings.channel}};
}

OJson overrides_to_json(const Overrides& overrides) {
  return {{"pairs", record_list(overrides.pairs, pair_to_json)},
          {"unpairs", record_list(overrides.unpairs, pair_to_json)},
          {"links", record_list(overrides.links, link_to_json)},
          {"appStudio", record_list(overrides.app_studio, app_studio_to_json)},
          {"ignored", text_list(overrides.ignored)}};
}

OJson workspace_to_json(const Workspace& workspace) {
  // The object is filled member by member, so the written order is version, projects, accounts,
  // studios, overrides, settings and, last, menuPins.
  OJson out = OJson::object();
  // A workspace version below 3 is replaced by kCurrentStateFormat, while 3 or more is kept as it
  // is, so a workspace at version 5 is written as 5.
  out["version"] = workspace.version >= 3 ? workspace.version : kCurrentStateFormat;
  out["projects"] = record_list(workspace.projects, project_to_json);
  out["accounts"] = record_list(workspace.accounts, account_to_json);
  out["studios"] = record_list(workspace.studios, studio_to_json);
  out["overrides"] = overrides_to_json(workspace.overrides);
  out["settings"] = settings_to_json(workspace.settings);
  // menuPins is the only section left out when empty; the other lists are written as [] even when
  // they hold nothing.
  if (!workspace.menu_pins.empty()) {
    out["menuPins"] = record_list(workspace.menu_pins, pin_record_to_json);
  }
  return out;
}

std::string state_json_text(const Workspace& workspace) {
  std::string out;
  append_pretty(out, workspace_to_json(workspace), 0);
  // The pretty printer ends at the closing brace, so the final line feed is added here.
  out.push_back('\n');
  return out;
}

}  // namespace tw
