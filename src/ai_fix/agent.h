// The coding agent: finding it on this machine, running it in a clean app folder with
// streamed progress, a time limit and cancel, and reporting what it changed.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

using namespace std::chrono_literals;

// HOME when set and valid text, else USERPROFILE likewise.
std::optional<std::string> home_dir();

// The folders searched for the agent: PATH's entries, then the usual per-user and system
// install folders that PATH does not already name.
std::vector<std::string> agent_search_path(const std::optional<std::string>& path,
                                           const std::optional<std::string>& home);

// The first of `names` that is a regular file in `folder` (links followed), joined.
std::optional<std::string> find_file_in_dir(const std::string& folder, const std::vector<std::string>& names);

// The agent ("claude") along the search path of this process's PATH and home.
std::optional<std::string> find_claude();

// A short text for one stream-json line of the agent, or none.
std::optional<std::string> summarize_stream_line(std::string_view line);

// The diff text cut to `max` bytes on a character boundary, with "\n... (cut)" after it.
std::string cut_diff(std::string diff, std::size_t max = 200000);

// The run's limits; the command passes these, tests shorter ones.
struct AiFixLimits {
  std::chrono::milliseconds total = 600s;     // then the agent is stopped
  std::chrono::milliseconds quiet = 15s;      // silence before a "still working" line
  std::chrono::milliseconds pass = 200ms;     // longest wait for a line in one pass
  std::chrono::milliseconds drain = 50ms;     // after exit: wait for each further line
  std::chrono::milliseconds drain_max = 2s;   // after exit: the whole drain
  std::chrono::milliseconds stderr_join = 5s; // after exit: the error reader's end
  std::chrono::milliseconds kill_pause = 300ms;
};

struct AiFixRunInput {
  std::filesystem::path folder;  // the app folder
  std::string agent;             // the agent's path
  std::string prompt;
  std::string job;  // also the run id of the stored run
  // Sends one progress line as the `ai-fix` event; failures are the caller's to ignore.
  std::function<void(const std::string& job, const std::string& line)> emit;
};

// The run's JSON value ({runId, outcome, changes, diff} or the dirty refusal), or a message.
std::expected<nlohmann::ordered_json, std::string> run_ai_fix_job(const AiFixRunInput& input,
                                                                  const AiFixLimits& limits = {});

}  // namespace tw
