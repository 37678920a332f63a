// Where the program keeps its files, and the files it shares with the command-line tool.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tw {

struct Paths {
  std::optional<std::filesystem::path> home;
  std::filesystem::path data_dir;         // <platform data folder>/dev.tidewarden.desktop
  std::filesystem::path credentials_dir;  // TIDEWARDEN_CREDENTIALS_DIR or ~/.tidewarden/credentials
  std::filesystem::path registry_path;    // TIDEWARDEN_REGISTRY or ~/.tidewarden/projects.json
};

// Environment values that decide the paths; empty optionals for unset variables.
struct PathEnv {
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> credentials_dir;
  std::optional<std::string> registry;
};
PathEnv path_env_from_process();

// Nothing when there is no platform data folder (no XDG_DATA_HOME and no home folder).
std::optional<Paths> resolve_paths(const PathEnv& env, const std::optional<std::filesystem::path>& home,
                                   const std::string& identifier);

}  // namespace tw
