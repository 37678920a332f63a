/*
 * Formats the system clock as whole-second UTC text through `gmtime_r` and `snprintf`, and derives
 * the compact form by removing separators.
 */
#include "timefmt.h"

#include <cstdio>
#include <ctime>

namespace tw {

std::string utc_timestamp(std::chrono::system_clock::time_point when) {
  // `to_time_t` drops the sub-second part.
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

std::string utc_timestamp_now() { return utc_timestamp(std::chrono::system_clock::now()); }

std::string strip_dashes_colons(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Removing '-' and ':' keeps the 'T' and the 'Z'.
    if (c != '-' && c != ':') out.push_back(c);
  }
  return out;
}

std::string compact_timestamp() { return strip_dashes_colons(utc_timestamp_now()); }

}  // namespace tw
