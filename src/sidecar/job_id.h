// Job ids: the page's name for a long-running piece of work, which ties its progress
// events and its cancellation together.
#pragma once

#include "commands/error.h"

#include <expected>
#include <string_view>

namespace tw {

// The character test alone: every character an ASCII letter or digit, '-', '.', ':' or '_'.
bool is_valid_job_id(std::string_view job);

// 1 to 64 characters that pass is_valid_job_id; "bad job id" otherwise.
std::expected<void, CommandError> check_job_id(std::string_view job);

}  // namespace tw
