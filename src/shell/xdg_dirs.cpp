/*
 * Finds the user's home folder and XDG config folder. home_dir tries HOME and then the user
 * database entry for the current uid; config_home_from applies the XDG rule to values passed in,
 * so it can be exercised without touching the environment; config_home feeds it the live
 * XDG_CONFIG_HOME and home_dir().
 */
#include "shell/xdg_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace tw::shell {

std::optional<std::filesystem::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf answers -1 when the limit is indeterminate; 16384 bytes is used then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // The entry counts only when the lookup succeeded, found a record and gave a non-empty home.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && *found->pw_dir != '\0') {
    return found->pw_dir;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> config_home_from(const std::optional<std::string>& xdg_config_home,
                                                      const std::optional<std::filesystem::path>& home) {
  // Relative values are invalid by the XDG rules and are ignored.
  if (xdg_config_home && !xdg_config_home->empty() && xdg_config_home->front() == '/') {
    return std::filesystem::path(*xdg_config_home);
  }
  if (home) return *home / ".config";
  return std::nullopt;
}

std::optional<std::filesystem::path> config_home() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  return config_home_from(xdg ? std::optional<std::string>(xdg) : std::nullopt, home_dir());
}

}  // namespace tw::shell
