// UTC time stamps in the program's one text form, and the compact form of backup file names.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace tw {

// Whole seconds since 1970 from the wall clock; 0 when the clock is before 1970.
std::int64_t unix_seconds_now();

// "YYYY-MM-DDTHH:MM:SSZ", whole seconds, UTC; times before 1970 give 1970-01-01T00:00:00Z.
std::string format_utc_timestamp(std::int64_t seconds);
std::string utc_timestamp(std::chrono::system_clock::time_point when);
std::string utc_timestamp_now();

// The text without its "-" and ":" characters.
std::string strip_dashes_colons(std::string_view text);

// The current time as "YYYYMMDDTHHMMSSZ", for backup file names.
std::string compact_timestamp();

}  // namespace tw
