// The commands that act on the workspace as a whole: `workspace_get`, `settings_set`,
// `overrides_set`, `data_reveal` and `state_reset`. Each body is split from its command so
// that it runs without windows: it takes the workspace behind its lock and the data folder.
#pragma once

#include "commands/dispatcher.h"
#include "sidecar/reads_cache.h"
#include "workspace/records.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tw {

// {studios, overrides, settings} of the workspace, copied under the lock.
CommandResult workspace_get_body(Guarded<Workspace>& workspace);

// Checks, stores and saves the settings, sets `channel_switched` when the channel changed,
// then deletes saved reads older than the new keepDays. Answers the stored settings.
CommandResult settings_set_body(Guarded<Workspace>& workspace, const std::filesystem::path& data_dir,
                                ReadsCache& cache, std::atomic<bool>& channel_switched,
                                const Settings& settings);

// Mirrors the saved ignore list into the registry file: whether it wrote, or why it could not.
using IgnoredMirror = std::function<std::expected<bool, std::string>(const Workspace&)>;

// Checks, stores and saves the overrides, then mirrors the ignore list (when a mirror is
// given; its failure is only logged). Answers the stored overrides.
CommandResult overrides_set_body(Guarded<Workspace>& workspace, const std::filesystem::path& data_dir,
                                 const Overrides& overrides, const IgnoredMirror& mirror);

// The text with every occurrence of the home folder written as "~" (only for a known home
// folder longer than one character).
std::string with_home_as_tilde(std::string text, const std::optional<std::filesystem::path>& home);

// After the user confirmed: moves state.json aside, saves the default workspace, logs it and
// answers the backup's path with the home folder as "~" (empty text without a backup).
CommandResult state_reset_body(Guarded<Workspace>& workspace, const std::filesystem::path& data_dir,
                               const std::optional<std::filesystem::path>& home);

CommandResult cmd_workspace_get(CommandCall& call);
CommandResult cmd_settings_set(CommandCall& call);
CommandResult cmd_overrides_set(CommandCall& call);
CommandResult cmd_data_reveal(CommandCall& call);
CommandResult cmd_state_reset(CommandCall& call);

}  // namespace tw
