/*
 * Backs the reads-cache commands. Each cmd_ function checks the caller and passes the host state's
 * cache to a body, and each body turns the cache's text errors into a CommandError.
 */
#include "commands/cache.h"

#include "app/state.h"
#include "commands/dispatcher.h"
#include "commands/guard.h"

namespace tw {

std::expected<nlohmann::ordered_json, CommandError> cache_get_body(
    ReadsCache& cache, std::string_view method, std::string_view project_id,
    const std::optional<nlohmann::json>& args) {
  const nlohmann::json empty = nlohmann::json::object();
  // An absent and a null args both key the read as {}, so they find the same saved answer; empty
  // lives until the return, so the reference stays valid.
  const nlohmann::json& key_args = args && !args->is_null() ? *args : empty;
  auto saved = get_cached_read_answer(cache, project_id, method, key_args);
  if (!saved) return std::unexpected(error_from_message(saved.error()));
  // An empty inner optional means no saved read and answers null rather than an error.
  return *saved ? std::move(**saved) : nlohmann::ordered_json(nullptr);
}

std::expected<nlohmann::ordered_json, CommandError> cache_clear_body(ReadsCache& cache) {
  if (auto cleared = clear_cached_reads(cache); !cleared)
    return std::unexpected(error_from_message(cleared.error()));
  return nlohmann::ordered_json(nullptr);
}

std::expected<nlohmann::ordered_json, CommandError> cache_info_body(ReadsCache& cache,
                                                                    const std::filesystem::path& data_dir) {
  auto counts = count_cached_reads(cache);
  if (!counts) return std::unexpected(error_from_message(counts.error()));
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["rows"] = counts->rows;
  out["bytes"] = counts->bytes;
  // oldest is null when the cache holds no rows.
  out["oldest"] = counts->oldest ? nlohmann::ordered_json(*counts->oldest) : nlohmann::ordered_json(nullptr);
  out["file_bytes"] = cache_file_bytes(data_dir);
  return out;
}

CommandResult cmd_cache_get(CommandCall& call) {
  // Arguments are decoded before the guard, so a malformed call is refused with an argument error
  // first.
  std::string method = call.args.text("method");
  std::string project_id = call.args.text("projectId");
  std::optional<nlohmann::json> args = call.args.opt_value("args");
  if (auto e = check_caller(call)) return std::unexpected(*e);
  return cache_get_body(*call.host.state->cache, method, project_id, args);
}

CommandResult cmd_cache_clear(CommandCall& call) {
  if (auto e = check_caller(call)) return std::unexpected(*e);
  return cache_clear_body(*call.host.state->cache);
}

CommandResult cmd_cache_info(CommandCall& call) {
  if (auto e = check_caller(call)) return std::unexpected(*e);
  return cache_info_body(*call.host.state->cache, call.host.state->data_dir);
}

}  // namespace tw
