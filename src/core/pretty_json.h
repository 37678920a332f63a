// The pretty JSON layout of the files shared with the command-line tool (credential profiles,
// the app-folder registry): two-space indent, one member per line, object members in byte
// order of their keys, a final line feed left to the caller. Numbers read from such a file
// keep the form they were written in, so a rewrite changes nothing the host does not own.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tw {

// Parses JSON text; numbers with a fraction or exponent (and integers too large for 64 bits)
// are kept as their exact text, held in a binary value that only write_json_pretty reads.
// None when the text is not JSON.
std::optional<nlohmann::json> parse_json_keeping_numbers(std::string_view text);

// The value in the pretty layout, without a final line feed. A number that is not finite is
// written null.
std::string write_json_pretty(const nlohmann::json& value, int indent = 2);

}  // namespace tw
