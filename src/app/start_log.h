// The start log: one line in start.log for every start in desktop mode, written before
// anything else can fail. Never rotated, never cleaned.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// The environment variables that choose the start log's folder; absent when unset.
struct StartLogEnv {
  std::optional<std::string> appdata;
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> home;
};

StartLogEnv start_log_env_from_process();

// APPDATA, else XDG_DATA_HOME, else HOME with ".local/share", each used unchanged when set
// (also when empty), then "dev.tidewarden.desktop/logs"; nothing when none is set.
std::optional<std::filesystem::path> start_log_folder(const StartLogEnv& env);

// One argument as a quoted, escaped list item: "a \"b\"\t\u{7f}".
std::string quote_start_argument(std::string_view argument);

// "<seconds> start 0.8.77 args=[...] cwd=<cwd> pid=<pid>\n". Arguments are those after the
// program path, as text; `cwd` is already text (empty when it cannot be read).
std::string format_start_line(std::int64_t seconds_since_1970, const std::vector<std::string>& args,
                              std::string_view cwd, std::int64_t pid);

// Appends the line for this process to start.log; every failure only skips it.
void append_start_log(const std::vector<std::string>& args);

}  // namespace tw
