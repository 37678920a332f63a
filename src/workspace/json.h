// JSON forms of the workspace records: the text of `state.json`, the compact answers of the
// commands, and the lenient decoders that read them back.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "workspace/records.h"

namespace tw {

// ---- Writing ---------------------------------------------------------------------------------

// Members in the order the records declare them; absent optional texts as null (developerId is
// left out instead).
nlohmann::ordered_json project_to_json(const Project& project);
nlohmann::ordered_json account_to_json(const Account& account);
nlohmann::ordered_json studio_to_json(const Studio& studio);
nlohmann::ordered_json pin_record_to_json(const PinRecord& pin);
nlohmann::ordered_json settings_to_json(const Settings& settings);
nlohmann::ordered_json overrides_to_json(const Overrides& overrides);

// The whole file as written: the format number (the workspace's own when 3 or more, else 2),
// every section, `menuPins` only when there are pins.
nlohmann::ordered_json workspace_to_json(const Workspace& workspace);

// The exact bytes of `state.json`: two-space indent, one member or element per line, non-ASCII
// written as is, a final line feed.
std::string state_json_text(const Workspace& workspace);

// ---- Reading ---------------------------------------------------------------------------------
// Each decoder answers the record or the reason it cannot be read ("missing field `path`",
// "duplicate field `id`", "invalid type: null, expected a string", ...).

// Parses JSON text keeping every member of an object, repeated names included, so that the
// decoders can refuse duplicates. No value on invalid JSON (trailing text included).
// Integers beyond 64 bits stay integers, clamped to the 64-bit range.
std::optional<nlohmann::ordered_json> parse_json_keeping_duplicates(std::string_view text);

// Records of the list sections: a JSON object, or an array read positionally.
std::expected<Project, std::string> decode_project(const nlohmann::ordered_json& value);
std::expected<Account, std::string> decode_account(const nlohmann::ordered_json& value);
std::expected<Studio, std::string> decode_studio(const nlohmann::ordered_json& value);
std::expected<PinRecord, std::string> decode_pin_record(const nlohmann::ordered_json& value);

// Every member optional with its default; used for `settings_set` and for `state.json`.
std::expected<Settings, std::string> decode_settings(const nlohmann::ordered_json& value);
std::expected<Settings, std::string> decode_settings(const nlohmann::json& value);

// Each list optional; the members of Pair, Link and AppStudio required.
std::expected<Overrides, std::string> decode_overrides(const nlohmann::ordered_json& value);
std::expected<Overrides, std::string> decode_overrides(const nlohmann::json& value);

struct DecodedWorkspace {
  Workspace workspace;
  std::uint32_t format = 1;           // as stored: "version" when a non-negative integer (capped), else 1
  std::vector<std::string> messages;  // "{section}[{i}] dropped: {reason}", "{section} reset ..."
  // Something in the file is not in the workspace: a record or section the messages name, an
  // app folder whose id came earlier, or what drops without a message (an unknown or repeated
  // top-level member, a list section that is not a list).
  bool partial = false;
};

// Decodes the top-level object of `state.json`, migrating formats 0 and 1; never fails.
DecodedWorkspace decode_saved_workspace(const nlohmann::ordered_json& object);

}  // namespace tw
