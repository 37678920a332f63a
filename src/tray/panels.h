// The one shared state of the tray menu: the current menu model, the open menu panels and
// the flag that the panels are unavailable. Two locks, never held together.
#pragma once

#include "core/guarded.h"
#include "tray/model.h"
#include "tray/placement.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tw {

struct MenuPanel {
  std::optional<Point> position;
  PanelAnchor anchor;
  std::vector<std::string> path;
  std::optional<std::string> parent;
  bool pinned = false;
  bool ready = false;
  bool focus_first = false;
};

// Ordered by the label's bytes, so "menu-10" comes before "menu-2".
using PanelMap = std::map<std::string, MenuPanel>;

struct PanelRecords {
  PanelMap map;
  std::uint32_t counter = 0;
};

struct MenuPanels {
  Guarded<MenuModel> model;
  Guarded<PanelRecords> panels;
  std::atomic<std::uint64_t> pin_generation{0};
  std::atomic<bool> panels_unavailable{false};
};

std::string insert_menu_panel(PanelRecords& records, std::vector<std::string> path, bool pinned,
                              std::optional<std::string> parent, PanelAnchor anchor);
MenuPanel* find_panel(PanelMap& map, const std::string& label);
std::vector<std::string> collect_stale_panels(const PanelMap& map);
std::vector<std::string> unpinned_descendants(const PanelMap& map, const std::string& label);
std::vector<std::string> remove_panel_tree(PanelMap& map, const std::string& label);
void remove_panels(PanelMap& map, const std::vector<std::string>& labels);

// A copy of the current model (empty when its lock is poisoned).
MenuModel current_menu_model(MenuPanels& panels);

}  // namespace tw
