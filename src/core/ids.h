// Record ids: 16 lower-case hexadecimal digits from the system's secure random source.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace tw {

// A fresh id, or the random source's error text.
std::expected<std::string, std::string> new_record_id();

// Exactly 16 characters, each "0"-"9" or "a"-"f".
bool is_record_id(std::string_view text);

}  // namespace tw
