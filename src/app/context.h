// The program's compiled-in configuration: identity, the main window, the pages'
// content security policy, service settings, package information and the window icon.
#pragma once

#include "shell/acl.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tw {

struct WindowConfig {
  std::string label;
  std::string page;
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  bool center = false;
  bool visible = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool fullscreen = false;
  bool maximized = false;
  bool focus = true;
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool drag_drop_enabled = true;
  // The label of a window whose web process this window's view shares (empty: its own).
  std::string share_process_with;
};

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre;
  std::string build;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string crate_name;
};

struct DevServer {
  std::string scheme, host;
  int port = 0;
  std::string path;
};

struct AppContext {
  // Identity.
  std::string product_name;
  std::string main_binary_name;
  std::string version;
  std::string identifier;
  // Windows the shell creates at start (only the main window).
  std::vector<WindowConfig> windows;
  // Content security policy: directive -> space-separated sources.
  std::map<std::string, std::string> csp;
  std::map<std::string, std::string> dev_csp;
  bool freeze_prototype = true;
  bool add_script_hashes = true;
  // Access rules, in order; their contents are the access tables.
  std::vector<std::string> capabilities;
  shell::AccessTable access;
  // Development and packaging.
  std::string frontend_dist;
  DevServer dev_url;
  std::vector<std::string> bundle_icons;
  std::vector<std::string> external_bins;
  // Settings of shell services, by service name.
  std::map<std::string, nlohmann::json> plugins;
  // The update feed's host (a setting, so a test can point it elsewhere).
  std::string update_host;
  PackageInfo package;
  // 32x32 RGBA, rows from the top.
  std::array<unsigned char, 32 * 32 * 4> default_window_icon{};
};

// The web view's own scheme for the embedded pages; origin "<scheme>://localhost".
inline constexpr const char* kAppScheme = "twapp";

AppContext build_app_context();

// The policy text of one served page: the directives with `script-src` extended by
// the page's script hashes.
std::string csp_header(const AppContext& context, const std::vector<std::string>& page_hashes);

// Parses "MAJOR.MINOR.PATCH[-pre][+build]"; nothing for anything else.
std::optional<SemVer> parse_semver(std::string_view text);

}  // namespace tw
