// The bodies of `cache_get`, `cache_clear` and `cache_info`, run on the main thread after
// the dispatcher has decoded the arguments and the caller guard has passed.
#pragma once

#include "commands/error.h"
#include "sidecar/reads_cache.h"

#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace tw {

// {"value", "at"} of the saved read, or null; absent or null `args` is the empty object.
std::expected<nlohmann::ordered_json, CommandError> cache_get_body(ReadsCache& cache, std::string_view method,
                                                                   std::string_view project_id,
                                                                   const std::optional<nlohmann::json>& args);

// Deletes every saved read; answers null.
std::expected<nlohmann::ordered_json, CommandError> cache_clear_body(ReadsCache& cache);

// {rows, bytes, oldest, file_bytes}; file_bytes counts the files in the data folder even
// when the cache runs in memory.
std::expected<nlohmann::ordered_json, CommandError> cache_info_body(ReadsCache& cache,
                                                                    const std::filesystem::path& data_dir);

struct CommandCall;
using CommandResult = std::expected<nlohmann::ordered_json, CommandError>;
CommandResult cmd_cache_get(CommandCall& call);
CommandResult cmd_cache_clear(CommandCall& call);
CommandResult cmd_cache_info(CommandCall& call);

}  // namespace tw
