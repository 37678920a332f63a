/*
 * Keeps the menu panel records. Each panel gets a "menu-N" label from a counter, and records point
 * to their parent panel by label. Removal can take a panel together with its unpinned descendants
 * and returns the labels, so the caller can destroy the same windows. The functions work on the
 * map they are handed; the shown callers hold the panels lock meanwhile.
 */
#include "tray/panels.h"

#include <algorithm>

namespace tw {

std::string insert_menu_panel(PanelRecords& records, std::vector<std::string> path, bool pinned,
                              std::optional<std::string> parent, PanelAnchor anchor) {
  // The counter is 32-bit, so after 4294967295 the next label is "menu-0". The new record has no
  // position and is not ready.
  records.counter += 1;  // wraps
  std::string label = "menu-" + std::to_string(records.counter);
  MenuPanel panel;
  panel.anchor = anchor;
  panel.path = std::move(path);
  panel.parent = std::move(parent);
  panel.pinned = pinned;
  records.map[label] = std::move(panel);
  return label;
}

MenuPanel* find_panel(PanelMap& map, const std::string& label) {
  auto it = map.find(label);
  return it == map.end() ? nullptr : &it->second;
}

std::vector<std::string> collect_stale_panels(const PanelMap& map) {
  std::vector<std::string> out;
  for (const auto& [label, panel] : map) {
    if (!panel.pinned) out.push_back(label);
  }
  return out;
}

std::vector<std::string> unpinned_descendants(const PanelMap& map, const std::string& label) {
  std::vector<std::string> out;
  std::vector<std::string> frontier{label};
  while (!frontier.empty()) {
    std::string parent = frontier.back();
    frontier.pop_back();
    for (const auto& [child, panel] : map) {
      // Pinned children are neither returned nor walked into, so a pinned panel shields its
      // subtree. The check against `out` keeps a parent cycle from looping.
      if (panel.pinned || !panel.parent || *panel.parent != parent || child == label) continue;
      if (std::find(out.begin(), out.end(), child) != out.end()) continue;
      out.push_back(child);
      frontier.push_back(child);
    }
  }
  return out;
}

std::vector<std::string> remove_panel_tree(PanelMap& map, const std::string& label) {
  // An unknown label removes nothing; a known one is removed even if pinned.
  if (!map.contains(label)) return {};
  std::vector<std::string> removed{label};
  auto descendants = unpinned_descendants(map, label);
  removed.insert(removed.end(), descendants.begin(), descendants.end());
  remove_panels(map, removed);
  return removed;
}

void remove_panels(PanelMap& map, const std::vector<std::string>& labels) {
  for (const auto& l : labels) map.erase(l);
}

MenuModel current_menu_model(MenuPanels& panels) {
  // The copy is made while the model lock is held.
  auto held = panels.model.lock();
  if (!held) return {};
  return **held;
}

}  // namespace tw
