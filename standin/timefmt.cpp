/*
 * Formats UTC moments as ISO-8601 timestamps through gmtime_r; a date is the timestamp's first ten
 * characters.
 */
#include "timefmt.h"

#include <cstdio>
#include <ctime>

namespace standin {

std::string utc_timestamp_at(std::time_t at) {
  std::tm t{};
  gmtime_r(&at, &t);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

std::string utc_timestamp(int days_ago) {
  // Each day counts as exactly 86400 seconds back from now.
  return utc_timestamp_at(std::time(nullptr) - static_cast<std::time_t>(days_ago) * 86400);
}

std::string utc_date(int days_ago) { return utc_timestamp(days_ago).substr(0, 10); }

}  // namespace standin
