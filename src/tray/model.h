// The tray summary a page hands in and the menu model built from it: an ordered tree of
// items, separators and submenus with fixed item ids. Pure data and functions.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct TrayApp {
  std::string key;
  std::string name;
  std::string state;
};

struct TrayLabels {
  std::string open = "Open tidewarden";
  std::string read_now = "Read the stores now";
  std::string apps = "Apps";
  std::string no_apps = "No apps yet";
  std::string mute = "Mute notifications for 1 hour";
  std::string unmute = "Unmute notifications";
  std::string update = "Check for updates";
  std::string settings = "Settings";
  std::string quit = "Quit tidewarden";
};

struct TraySummary {
  std::string tooltip;
  std::uint32_t attention = 0;
  bool muted = false;
  std::vector<TrayApp> apps;
  TrayLabels labels;
};

struct MenuNode {
  enum class Kind { item, separator, submenu };
  Kind kind = Kind::item;
  std::string id;     // item
  std::string key;    // submenu
  std::string label;  // item, submenu
  bool enabled = true;
  std::vector<MenuNode> items;  // submenu

  static MenuNode item(std::string id, std::string label, bool enabled = true);
  static MenuNode separator();
  static MenuNode submenu(std::string key, std::string label, std::vector<MenuNode> items);
};

using MenuModel = std::vector<MenuNode>;

// The lenient reader: missing members take their defaults, unknown ones are ignored, a member
// that is present (null included) must have its type. The failure's text is the reason.
std::expected<TraySummary, std::string> read_tray_summary(const nlohmann::json& value);

// Equal exactly when every member of the two summaries is equal.
std::string summary_fingerprint(const TraySummary& summary);

TrayLabels default_tray_labels();
MenuModel build_tray_menu_model(const TraySummary& summary);
MenuModel tray_app_items(const std::vector<TrayApp>& apps);
std::string sanitize_label(std::string_view text, std::size_t limit);
std::string slug_key(std::string_view text);
MenuModel normalize_menu_keys(const MenuModel& nodes);
MenuModel dedupe_sub_keys(MenuModel nodes);
bool menu_nodes_equal(const MenuNode& a, const MenuNode& b);
bool menu_models_equal(const MenuModel& a, const MenuModel& b);
bool panel_path_gone(const MenuModel& model, bool pinned, const std::vector<std::string>& path);
std::string menu_model_json(const MenuModel& nodes);
MenuModel clone_menu_nodes(const MenuModel& nodes);
void drop_menu_nodes(MenuModel& nodes);
// build, normalise, make the root keys unique.
MenuModel final_tray_model(const TraySummary& summary);
MenuModel initial_tray_model();

// Text helpers on code points (the input is well-formed UTF-8, as JSON texts are).
std::u32string to_code_points(std::string_view text);
std::string from_code_points(std::u32string_view points);
bool is_control_code_point(char32_t c);

}  // namespace tw
