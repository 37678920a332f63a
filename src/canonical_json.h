// Canonical JSON: one fixed text for each JSON value (no whitespace, object keys in
// UTF-16 code-unit order, numbers only as safe integers).
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>

namespace tw {

// The canonical text, or "canonical: only safe integers are allowed as numbers".
std::expected<std::string, std::string> canonical_json(const nlohmann::json& value);

}  // namespace tw
