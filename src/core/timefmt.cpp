/*
 * Formats the wall clock, or given Unix seconds, as UTC text, clamping anything before 1970 to the
 * epoch, and strips that text down to the compact form used in file names.
 */
#include "core/timefmt.h"

#include <cstdio>
#include <ctime>

namespace tw {

std::int64_t unix_seconds_now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return secs < 0 ? 0 : static_cast<std::int64_t>(secs);
}

std::string format_utc_timestamp(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds < 0 ? 0 : seconds);
  std::tm utc{};
  // gmtime_r fills a caller-owned tm, so concurrent callers do not share the C library's static
  // buffer.
  gmtime_r(&t, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

std::string utc_timestamp(std::chrono::system_clock::time_point when) {
  return format_utc_timestamp(std::chrono::system_clock::to_time_t(when));
}

std::string utc_timestamp_now() { return format_utc_timestamp(unix_seconds_now()); }

std::string strip_dashes_colons(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '-' && c != ':') out.push_back(c);
  }
  return out;
}

// "YYYY-MM-DDTHH:MM:SSZ" loses its dashes and colons, giving "YYYYMMDDTHHMMSSZ".
std::string compact_timestamp() { return strip_dashes_colons(utc_timestamp_now()); }

}  // namespace tw
