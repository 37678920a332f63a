// Canonical JSON: the one text of a JSON value that the host and the sidecar both sign
// (confirm tokens) and that keys the reads cache. No whitespace, object members ordered
// by the UTF-16 code units of their keys, numbers only as safe integers.
#pragma once

#include <nlohmann/json.hpp>

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace tw {

// 2^53 - 1: the largest integer every JSON reader holds exactly.
inline constexpr std::int64_t max_safe_integer = 9007199254740991;

inline constexpr std::string_view canonical_number_error =
    "canonical: only safe integers are allowed as numbers";
inline constexpr std::string_view canonical_utf8_error = "canonical: strings must be valid UTF-8";

// The canonical text, or the first failure met (nothing partial is returned).
std::expected<std::string, std::string> canonical_json(const nlohmann::json& value);
std::expected<std::string, std::string> canonical_json(const nlohmann::ordered_json& value);

// Orders two UTF-8 keys as their UTF-16 code unit sequences would order: like code point
// order, except that characters above U+FFFF come before U+E000..U+FFFF.
std::strong_ordering compare_utf16_keys(std::string_view a, std::string_view b);

}  // namespace tw
