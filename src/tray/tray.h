// The tray at run time: the icon with its native menu, clicks, the card window's placement,
// the main window shown with its pending route, and summaries applied to the icon.
#pragma once

#include "app/host.h"
#include "commands/error.h"
#include "shell/tray_item.h"
#include "tray/model.h"
#include "tray/panels.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tw {

struct TrayState {
  Host* host = nullptr;
  MenuPanels panels;
  // Empty when the desktop has no session bus: the program then runs without a tray.
  std::unique_ptr<shell::TrayItem> item;
  // Ends the event loop; the program then exits with code 0.
  std::function<void()> request_exit;
  // Application-wide handlers of chosen menu items, told after the tray's own handler.
  std::vector<std::function<void(const std::string&)>> menu_listeners;
};

TrayState& tray_state();

// The set-up step's tray work: the start-up model, the panels marked unavailable, the icon
// with its native menu and handlers. Answers the failure's text when there is no tray.
std::optional<std::string> build_tray(Host& host);

// A hidden, borderless, transparent window that stays on top, out of the taskbar, sharing the
// main page's web process: the card and the menu panels.
WindowConfig floating_window_config(std::string label, std::string page, double width, double height);
// The hidden card window.
WindowConfig card_window_config();

std::vector<shell::MenuEntry> to_menu_entries(const MenuModel& model);

void show_main_window(Host& host);
void handle_tray_menu_event(Host& host, const std::string& id);
// A chosen item of any of the program's native menus: the tray's handler, then the listeners.
void on_menu_event(Host& host, const std::string& id);
void handle_tray_icon_event(Host& host, const shell::TrayIconEvent& event);
void place_card_window(Host& host, const Rect& anchor, double height);
std::optional<WorkArea> monitor_work_area(Host& host, double x, double y);
void emit_signal(Host& host, const std::string& label, const std::string& event);
void quit_program(Host& host);

void hide_card(Host& host);
void show_main_from_card(Host& host);
void resize_card(Host& host, double height);

void set_native_tray_menu(Host& host);
void use_native_menu(Host& host);

// Applies a summary to the icon; nothing, or the error of the icon.
std::optional<CommandError> apply_tray_summary(Host& host, const TraySummary& summary);

// The last applied summary's fingerprint (empty at start).
Guarded<std::optional<std::string>>& last_tray_summary();

}  // namespace tw
