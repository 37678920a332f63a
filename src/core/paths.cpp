/*
 * Works out the program's folders from environment values and a home folder. path_env_from_process
 * reads the three variables, and resolve_paths combines them with the given home and app
 * identifier into a Paths value.
 */
#include "core/paths.h"

#include <cstdlib>

namespace tw {

namespace {

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

// An empty value counts as unset.
std::optional<std::string> non_empty(const std::optional<std::string>& v) {
  return v && !v->empty() ? v : std::nullopt;
}

}  // namespace

PathEnv path_env_from_process() {
  return {env("XDG_DATA_HOME"), env("TIDEWARDEN_CREDENTIALS_DIR"), env("TIDEWARDEN_REGISTRY")};
}

std::optional<Paths> resolve_paths(const PathEnv& e, const std::optional<std::filesystem::path>& home,
                                   const std::string& identifier) {
  std::filesystem::path platform_data;
  // XDG_DATA_HOME counts only when it is absolute; a relative or empty value falls back to
  // home/.local/share. Example: with home /home/u, the data folder is
  // /home/u/.local/share/<identifier>.
  if (e.xdg_data_home && e.xdg_data_home->starts_with("/")) platform_data = *e.xdg_data_home;
  else if (home) platform_data = *home / ".local" / "share";
  else return std::nullopt;

  // Without a home folder the shared files are relative paths, used as they are.
  std::filesystem::path tool_home = home ? *home / ".tidewarden" : std::filesystem::path(".tidewarden");
  Paths p;
  p.home = home;
  p.data_dir = platform_data / identifier;
  // Unlike XDG_DATA_HOME, these overrides are used even when relative; only empty values are
  // ignored.
  p.credentials_dir = non_empty(e.credentials_dir) ? std::filesystem::path(*e.credentials_dir)
                                                   : tool_home / "credentials";
  p.registry_path = non_empty(e.registry) ? std::filesystem::path(*e.registry) : tool_home / "projects.json";
  return p;
}

}  // namespace tw
