// UTC time stamps in the program's one text form, and the compact form of backup file names.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace tw {

// "YYYY-MM-DDTHH:MM:SSZ", whole seconds, UTC.
std::string utc_timestamp(std::chrono::system_clock::time_point when);
std::string utc_timestamp_now();

// The text without its "-" and ":" characters.
std::string strip_dashes_colons(std::string_view text);

// The current time as "YYYYMMDDTHHMMSSZ", for backup file names.
std::string compact_timestamp();

}  // namespace tw
