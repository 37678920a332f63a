/*
 * Converts signed Unix seconds into UTC stamp text, clamping negative values to the epoch.
 * `now_timestamp` reads the wall clock and passes it through the same formatter.
 */
#include "timestamp.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace tw {

std::string format_utc_timestamp(std::int64_t seconds) {
  // The clamp keeps `gmtime_r` from receiving pre-1970 input, so the output never shows a year
  // before 1970.
  if (seconds < 0) seconds = 0;
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::int64_t unix_seconds_now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return secs < 0 ? 0 : static_cast<std::int64_t>(secs);
}

std::string now_timestamp() { return format_utc_timestamp(unix_seconds_now()); }

}  // namespace tw
