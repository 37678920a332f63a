// UTC time stamps in the one text form the host writes: 2024-05-01T12:00:00Z.
#pragma once

#include <cstdint>
#include <string>

namespace tw {

// Seconds since 1970 as the time stamp text; times before 1970 give 1970-01-01T00:00:00Z.
std::string format_utc_timestamp(std::int64_t seconds);

// Whole seconds since 1970 from the wall clock; 0 when the clock is before 1970.
std::int64_t unix_seconds_now();

// The current time as the time stamp text.
std::string now_timestamp();

}  // namespace tw
