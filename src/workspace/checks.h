// The value checks of `settings_set` and `overrides_set`. Each check runs in a fixed order
// and reports only the first failure, as a short text naming the field and what it accepts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "workspace/records.h"

namespace tw {

// Entries of all five override lists together.
inline constexpr std::size_t kMaxOverrides = 2000;

// "HH:MM", exactly five bytes, hours 00 to 23, minutes 00 to 59.
bool is_valid_hhmm(std::string_view text);

// The first failing check's message, or nothing when every value is accepted.
std::optional<std::string> check_settings(const Settings& settings);
std::optional<std::string> check_overrides(const Overrides& overrides);

}  // namespace tw
