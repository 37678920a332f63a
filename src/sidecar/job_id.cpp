/*
 * Checks job ids. is_valid_job_id tests characters only, so an empty id passes it, while
 * check_job_id also requires one to 64 characters.
 */
#include "sidecar/job_id.h"

#include <algorithm>

namespace tw {

namespace {
bool job_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == ':' || c == '_';
}
}  // namespace

bool is_valid_job_id(std::string_view job) { return std::all_of(job.begin(), job.end(), job_char); }

std::expected<void, CommandError> check_job_id(std::string_view job) {
  if (job.empty() || job.size() > 64 || !is_valid_job_id(job)) {
    return std::unexpected(error_from_message("bad job id"));
  }
  return {};
}

}  // namespace tw
