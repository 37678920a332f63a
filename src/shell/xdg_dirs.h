// The user's folders as the XDG base directory rules give them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tw::shell {

// HOME when set and not empty, else the home folder of the user database; nothing when
// neither gives one.
std::optional<std::filesystem::path> home_dir();

// XDG_CONFIG_HOME when it is an absolute path, else ".config" in the home folder.
std::optional<std::filesystem::path> config_home_from(const std::optional<std::string>& xdg_config_home,
                                                      const std::optional<std::filesystem::path>& home);
std::optional<std::filesystem::path> config_home();

}  // namespace tw::shell
