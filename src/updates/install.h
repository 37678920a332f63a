// Installing a found release: the user's `update_install` and the step it shares with the
// automatic task (download, signature, the two programs put in place).
#pragma once

#include "commands/error.h"
#include "shell/dialogs.h"
#include "updates/check.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// One install at a time in the process: a user's and an automatic one never interleave.
std::mutex& update_install_lock();

using UpdateProgressFn = std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>;

// Downloads the package, checks its signature with the source's key and installs it in
// `folder`. The error is the raw text (the caller makes it friendly).
std::expected<void, std::string> fetch_verify_install(const shell::FoundRelease& release, const UpdateSource& source,
                                                      const std::filesystem::path& folder,
                                                      const UpdateProgressFn& progress);

struct UpdateInstallDeps {
  UpdateSource source;
  // The settings' channel, copied under the workspace lock.
  std::function<std::expected<std::string, CommandError>()> channel;
  std::function<std::expected<bool, std::string>(shell::ConfirmDialog)> confirm;
  std::function<void()> stop_sidecar;
  UpdateProgressFn progress;
  // The program's folder, found when the install starts.
  std::function<std::expected<std::filesystem::path, std::string>()> program_folder;
  // Does not return when it works.
  std::function<void(const std::filesystem::path& program)> restart;
};

// False when the user declined; an error otherwise (success restarts the program).
std::expected<bool, CommandError> update_install_body(const UpdateInstallDeps& deps, std::string_view version);

}  // namespace tw
