// This tool's own canonical JSON, written apart from the desktop program's so that a
// mistake made on one side shows up as a refused token instead of hiding.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace standin {

// Compact text with object members sorted by UTF-16 code units and only integers within
// +-(2^53 - 1); nullopt for any other number.
std::optional<std::string> canonical_text(const nlohmann::json& value);

}  // namespace standin
