// Our own tray icon: a StatusNotifierItem on the session bus with its menu served over
// dbusmenu, and a native pop-up menu for when the program shows a menu itself.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tw::shell {

struct MenuEntry {
  enum class Kind { item, separator, submenu };
  Kind kind = Kind::item;
  std::string id;
  std::string label;
  bool enabled = true;
  std::vector<MenuEntry> children;
};

struct IconImage {
  std::vector<std::uint8_t> rgba;  // not premultiplied, rows from the top
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct TrayIconEvent {
  enum class Kind { click, double_click, enter, move, leave };
  enum class Button { left, right, middle };
  Kind kind = Kind::click;
  Button button = Button::left;
  bool button_up = true;
  double x = 0, y = 0;  // click position, physical pixels
  // The icon's rectangle; `logical` says whether it is in logical pixels.
  double rect_x = 0, rect_y = 0, rect_width = 0, rect_height = 0;
  bool logical = false;
};

struct TrayHandlers {
  std::function<void(const TrayIconEvent&)> on_icon_event;
  std::function<void(const std::string& id)> on_menu_item;
};

class TrayItem {
 public:
  // Needs a session bus; a missing status-notifier watcher is not a failure (the item
  // registers whenever one appears). Main thread.
  static std::expected<std::unique_ptr<TrayItem>, std::string> create(std::string id, std::string title,
                                                                      std::string tooltip,
                                                                      std::optional<IconImage> icon,
                                                                      std::vector<MenuEntry> menu,
                                                                      TrayHandlers handlers);
  ~TrayItem();
  TrayItem(const TrayItem&) = delete;
  TrayItem& operator=(const TrayItem&) = delete;

  // Each answers the failure's text, or nothing. Main thread.
  std::optional<std::string> set_tooltip(const std::string& text);
  std::optional<std::string> set_icon(const IconImage& icon);
  std::optional<std::string> set_menu(const std::vector<MenuEntry>& menu);

  // Sends everything queued on the bus (before the process ends).
  void flush();

  struct Impl;

 private:
  explicit TrayItem(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Builds a native menu; the failure's text when an entry cannot be made.
std::expected<GtkWidget*, std::string> build_native_menu_widget(const std::vector<MenuEntry>& entries,
                                                                std::function<void(const std::string&)> on_choice);
// Pops a native menu up at the mouse position over `window`.
void popup_native_menu_at_pointer(GtkWindow* window, GtkWidget* menu);

}  // namespace tw::shell
