// The tray menu drawn as small web-view windows: building them (with a readiness wait for
// root panels), their events, the clean-up after focus loss, the delayed saving of pins and
// the panels restored from saved pins. Idle while the panels are marked unavailable.
#pragma once

#include "app/host.h"
#include "tray/panels.h"
#include "workspace/records.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tw {

struct PanelTimings {
  std::chrono::milliseconds ready_wait{2500};
  std::chrono::milliseconds cleanup_delay{160};
  std::chrono::milliseconds pin_delay{400};
};
PanelTimings& panel_timings();

WindowConfig panel_window_config(const std::string& label);

bool build_panel_window(Host& host, const std::string& label);
void destroy_panel_windows(Host& host, const std::vector<std::string>& labels);

void build_panel_thread(Host& host, std::string label);
void build_sub_panel_thread(Host& host, std::string label);
void prebuild_panels_thread(Host& host, std::vector<std::string> labels);
void panel_cleanup_thread(Host& host);
void pin_debounce_thread(Host& host, std::uint64_t generation);

// A panel window moved (physical position) or lost the focus.
void panel_window_moved(Host& host, const std::string& label, double x, double y);
void panel_window_focus_lost(Host& host, const std::string& label);

std::optional<PinRecord> pin_record_of(const MenuPanel& panel);
void save_menu_pins(Host& host);

// The set-up step's restoring of saved pins (only while the panels are available).
void restore_menu_pins(Host& host, const std::vector<PinRecord>& pins);

}  // namespace tw
