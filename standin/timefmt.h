// UTC time texts: "2025-01-31T12:00:00Z" and "2025-01-31".
#pragma once

#include <ctime>
#include <string>

namespace standin {

std::string utc_timestamp(int days_ago = 0);
std::string utc_timestamp_at(std::time_t at);
std::string utc_date(int days_ago = 0);

}  // namespace standin
