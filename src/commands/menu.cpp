/*
 * Implements the commands a tray menu panel page uses to size, open, pin and close panels. Every
 * panel record lives in one map reached through tray_state().panels and guarded by its lock. The
 * map holds root panels, unpinned sub panels chained to a parent, and pinned panels that have no
 * parent. The pattern throughout is to change the map under the lock, collect labels, and then,
 * with the lock released, destroy windows, read geometry or save pins. A new panel's page must
 * call cmd_menu_ready before its window is sized, placed and shown. Until then only its record
 * exists.
 */
#include "commands/menu.h"

#include "commands/guard.h"
#include "shell/bridge.h"
#include "shell/runtime.h"
#include "shell/windows.h"
#include "tray/panel_windows.h"
#include "tray/routes.h"
#include "tray/tray.h"

#include <thread>

namespace tw {

namespace {

MenuPanels& panels() {
  return tray_state().panels;
}

// Returns a copy, so callers can read it after the lock is released. It returns nullopt when the
// lock cannot be taken or the label has no record.
std::optional<MenuPanel> copy_record(const std::string& label) {
  auto held = panels().panels.lock();
  if (!held) return std::nullopt;
  MenuPanel* p = find_panel((*held)->map, label);
  if (!p) return std::nullopt;
  return *p;
}

// Prefers the monitor under the point and falls back to the work area of the panel's own window.
std::optional<WorkArea> panel_work_area(Host& host, const std::string& label, double x, double y) {
  if (auto a = monitor_work_area(host, x, y)) return a;
  if (auto own = host.windows.work_area_of(label)) return WorkArea{own->x, own->y, own->width, own->height, own->scale};
  return std::nullopt;
}

std::optional<Rect> panel_window_rect(Host& host, const std::string& label) {
  auto r = host.windows.outer_rect(label);
  if (!r) return std::nullopt;
  return Rect{r->x, r->y, r->width, r->height};
}

// Labels are gathered under the lock and their window rects are read only after it is released.
std::vector<Rect> pinned_panel_rects(Host& host, const std::string& except) {
  std::vector<std::string> labels;
  if (auto held = panels().panels.lock()) {
    for (const auto& [label, panel] : (*held)->map) {
      if (panel.pinned && label != except) labels.push_back(label);
    }
  }
  std::vector<Rect> out;
  for (const auto& l : labels) {
    if (auto r = panel_window_rect(host, l)) out.push_back(*r);
  }
  return out;
}

void close_menu_panels(Host& host) {
  std::vector<std::string> stale;
  if (auto held = panels().panels.lock()) {
    stale = collect_stale_panels((*held)->map);
    remove_panels((*held)->map, stale);
  }
  destroy_panel_windows(host, stale);
}

void open_sub_panel(CommandCall& call, const std::string& key, bool focus, bool pinned, double top) {
  Host& host = call.host;
  auto rect = panel_window_rect(host, call.window);
  if (!rect) return;
  double scale = host.windows.scale_factor(call.window).value_or(1.0);
  PanelAnchor anchor;
  anchor.kind = PanelAnchor::Kind::beside_row;
  anchor.left = rect->x;
  anchor.right = rect->x + rect->width;
  // top is in the caller page's logical pixels, and negative values count as 0. For example, a
  // caller at y=100 with top 40 at scale 2 gives an anchor top of 180.
  anchor.top = rect->y + std::max(top, 0.0) * scale;
  std::vector<std::string> removed;
  std::string label;
  {
    auto held = panels().panels.lock();
    if (!held) return;
    PanelMap& map = (*held)->map;
    MenuPanel* caller = find_panel(map, call.window);
    if (!caller) return;
    std::vector<std::string> path = caller->path;
    path.push_back(key);
    // A repeated request for an unpinned sub panel that the caller already shows changes nothing.
    // It returns before anything is removed or rebuilt.
    if (!pinned) {
      for (const auto& [l, p] : map) {
        if (!p.pinned && p.parent == call.window && p.path == path) return;
      }
    }
    // Opening any sub panel first replaces the caller's other unpinned descendants.
    removed = unpinned_descendants(map, call.window);
    remove_panels(map, removed);
    // At most one pinned panel exists per path. An older pinned copy is removed together with its
    // whole tree.
    if (pinned) {
      std::vector<std::string> copies;
      for (const auto& [l, p] : map) {
        if (p.pinned && p.path == path) copies.push_back(l);
      }
      for (const auto& l : copies) {
        auto tree = remove_panel_tree(map, l);
        removed.insert(removed.end(), tree.begin(), tree.end());
      }
      // A pinned sub panel gets no parent, so closing the menu it came from leaves it open.
      label = insert_menu_panel(**held, path, true, std::nullopt, anchor);
    } else {
      label = insert_menu_panel(**held, path, false, call.window, anchor);
    }
  }
  destroy_panel_windows(host, removed);
  if (pinned) {
    auto others = pinned_panel_rects(host, label);
    if (auto area = panel_work_area(host, call.window, rect->x, rect->y)) {
      // A pinned panel is pre-placed at a 280×220 logical guess, scaled to physical pixels.
      // cmd_menu_ready later clamps that position using the page's real size.
      double w = 280 * scale, h = 220 * scale;
      Point p = place_menu_panel(anchor, *area, w, h);
      p = avoid_pinned_overlap(Rect{p.x, p.y, w, h}, others, *area);
      if (auto held = panels().panels.lock()) {
        if (MenuPanel* rec = find_panel((*held)->map, label)) rec->position = p;
      }
    }
  }
  if (auto held = panels().panels.lock()) {
    if (MenuPanel* rec = find_panel((*held)->map, label)) rec->focus_first = focus;
  }
  // The builder thread is detached and keeps host by reference, so the Host must outlive it. The
  // label is copied into the thread.
  std::thread([&host, label] { build_sub_panel_thread(host, label); }).detach();
}

}  // namespace

CommandResult cmd_menu_state(CommandCall& call) {
  if (auto e = check_menu_caller(call)) return std::unexpected(*e);
  auto record = copy_record(call.window);
  // A caller window with no panel record gets null rather than an error.
  if (!record) return nullptr;
  nlohmann::ordered_json out;
  out["label"] = call.window;
  out["path"] = record->path;
  out["pinned"] = record->pinned;
  out["hasParent"] = record->parent.has_value();
  out["focusFirst"] = record->focus_first;
  // The model arrives as JSON text and is parsed here so it nests as an object, not as a string.
  out["nodes"] = nlohmann::ordered_json::parse(menu_model_json(current_menu_model(panels())));
  return out;
}

CommandResult cmd_menu_ready(CommandCall& call) {
  double width = call.args.number("width");
  double height = call.args.number("height");
  if (auto e = check_menu_caller(call)) return std::unexpected(*e);
  Host& host = call.host;
  auto record = copy_record(call.window);
  if (!record) return nullptr;
  double scale = host.windows.scale_factor(call.window).value_or(1.0);
  std::uint32_t W = panel_physical_width(width, scale), H = panel_physical_height(height, scale);
  // The reference point only chooses the monitor. It uses the stored position, else the tray
  // rect's centre, else the anchor row's right edge and top, else anchor.at. For example, a tray
  // rect at x=100, y=0, 20×30 gives (110, 15).
  Point ref;
  if (record->position) ref = *record->position;
  else if (record->anchor.kind == PanelAnchor::Kind::tray_rect)
    ref = {record->anchor.rect.x + record->anchor.rect.width / 2, record->anchor.rect.y + record->anchor.rect.height / 2};
  else if (record->anchor.kind == PanelAnchor::Kind::beside_row) ref = {record->anchor.right, record->anchor.top};
  else ref = record->anchor.at;
  auto area = panel_work_area(host, call.window, ref.x, ref.y);
  if (!area) return nullptr;
  Point p;
  // Repeat calls resize in place by clamping the current window position. Only the first call for
  // an unpositioned panel runs place_menu_panel from its anchor.
  if (record->ready) {
    auto r = panel_window_rect(host, call.window);
    Point from = r ? Point{r->x, r->y} : ref;
    p = clamp_to_work_area(*area, from.x, from.y, W, H);
  } else if (record->position) {
    p = clamp_to_work_area(*area, record->position->x, record->position->y, W, H);
  } else {
    p = place_menu_panel(record->anchor, *area, W, H);
  }
  host.windows.set_size(call.window, W, H);
  host.windows.move(call.window, to_i32_saturating(p.x), to_i32_saturating(p.y));
  // Showing, focusing and saving pins happen only on a panel's first ready call.
  if (record->ready) return nullptr;
  if (auto held = panels().panels.lock()) {
    if (MenuPanel* rec = find_panel((*held)->map, call.window)) {
      rec->ready = true;
      rec->position = p;
    }
  }
  host.windows.show(call.window);
  // Focus goes to a panel that asked for it, or to a root panel, meaning one with no parent that
  // is not pinned.
  if (record->focus_first || (!record->parent && !record->pinned)) host.windows.focus(call.window);
  if (record->pinned) save_menu_pins(host);
  return nullptr;
}

CommandResult cmd_menu_open_sub(CommandCall& call) {
  std::string key = call.args.text("key");
  double top = call.args.number("top");
  bool focus = call.args.flag("focus");
  if (auto e = check_menu_caller(call)) return std::unexpected(*e);
  open_sub_panel(call, key, focus, false, top);
  return nullptr;
}

CommandResult cmd_menu_pin_sub(CommandCall& call) {
  std::string key = call.args.text("key");
  double top = call.args.number("top");
  if (auto e = check_menu_caller(call)) return std::unexpected(*e);
  open_sub_panel(call, key, false, true, top);
  return nullptr;
}

CommandResult cmd_menu_close_subs(CommandCall& call) {
  if (auto e = check_menu_caller(call)) return std::unexpected(*e);
  std::vector<std::string> removed;
  if (auto held = panels().panels.lock()) {
    // Only unpinned descendants close here. Pinned panels opened from this one stay.
    removed = unpinned_descendants((*held)->map, call.window);
    remove_panels((*held)->map, removed);
  }
  destroy_panel_windows(call.host, removed);
  return nullptr;
}

CommandResult cmd_menu_close(CommandCall& call) {
  bool refocus = call.args.flag("refocusParent");
  if (auto e = check_menu_caller(call)) return std::unexpected(*e);
  std::optional<MenuPanel> record;
  std::vector<std::string> removed;
  if (auto held = panels().panels.lock()) {
    // The record is copied first because removing the tree erases it.
    if (MenuPanel* p = find_panel((*held)->map, call.window)) record = *p;
    removed = remove_panel_tree((*held)->map, call.window);
  }
  if (!record) return nullptr;
  // The parent is refocused only if its window still exists. It is then told by a "menu-panel"
  // focus event.
  if (refocus && record->parent && call.host.windows.find(*record->parent)) {
    call.host.windows.focus(*record->parent);
    call.host.bridge.emit_to(*record->parent, "menu-panel", "focus");
  }
  destroy_panel_windows(call.host, removed);
  if (record->pinned) save_menu_pins(call.host);
  return nullptr;
}

CommandResult cmd_menu_dismiss(CommandCall& call) {
  if (auto e = check_menu_caller(call)) return std::unexpected(*e);
  close_menu_panels(call.host);
  return nullptr;
}

CommandResult cmd_menu_pin(CommandCall& call) {
  bool pinned = call.args.flag("pinned");
  if (auto e = check_menu_caller(call)) return std::unexpected(*e);
  Host& host = call.host;
  std::vector<std::string> removed;
  bool found = false;
  if (auto held = panels().panels.lock()) {
    PanelMap& map = (*held)->map;
    if (MenuPanel* me = find_panel(map, call.window)) {
      found = true;
      if (pinned) {
        // Pinning keeps this panel's own unpinned descendants. It removes every other unpinned
        // panel, such as the root menu and its other branches, as well as any other pinned panel
        // with the same path. It also drops the parent link, so the panel no longer belongs to the
        // menu it came from.
        std::vector<std::string> keep = unpinned_descendants(map, call.window);
        for (const auto& [l, p] : map) {
          if (l == call.window) continue;
          bool copy = p.pinned && p.path == me->path;
          bool stray = !p.pinned && std::find(keep.begin(), keep.end(), l) == keep.end();
          if (copy || stray) removed.push_back(l);
        }
        me->pinned = true;
        me->parent.reset();
        remove_panels(map, removed);
      } else {
        me->pinned = false;
      }
    }
  }
  destroy_panel_windows(host, removed);
  // After pinning, the window is moved only if avoid_pinned_overlap shifts it away from other
  // pinned panels. The stored position is updated either way.
  if (pinned && found) {
    auto others = pinned_panel_rects(host, call.window);
    if (auto r = panel_window_rect(host, call.window)) {
      if (auto area = panel_work_area(host, call.window, r->x, r->y)) {
        Point p = avoid_pinned_overlap(*r, others, *area);
        if (p.x != r->x || p.y != r->y) host.windows.move(call.window, to_i32_saturating(p.x), to_i32_saturating(p.y));
        if (auto held = panels().panels.lock()) {
          if (MenuPanel* me = find_panel((*held)->map, call.window)) me->position = p;
        }
      }
    }
  }
  // The event and the pin save happen even when the caller had no record.
  host.bridge.emit_to(call.window, "menu-panel", pinned ? "pinned" : "unpinned");
  save_menu_pins(host);
  return nullptr;
}

CommandResult cmd_menu_select(CommandCall& call) {
  std::string id = call.args.text("id");
  if (auto e = check_menu_caller(call)) return std::unexpected(*e);
  // Ids longer than 300 bytes are refused before they are parsed.
  if (id.size() > 300 || !parse_tray_menu_id(id)) return std::unexpected(error_from_message("unknown menu item"));
  auto record = copy_record(call.window);
  // Choosing from an unpinned panel closes the whole menu, while a pinned panel stays open.
  if (!record || !record->pinned) close_menu_panels(call.host);
  Host* host = &call.host;
  // Acted on after this command has answered.
  g_idle_add(
      +[](gpointer data) -> gboolean {
        // The heap pair is owned by this unique_ptr and freed after the single run that
        // G_SOURCE_REMOVE allows. Host must still be alive when the idle callback fires.
        std::unique_ptr<std::pair<Host*, std::string>> job(static_cast<std::pair<Host*, std::string>*>(data));
        handle_tray_menu_event(*job->first, job->second);
        return G_SOURCE_REMOVE;
      },
      new std::pair<Host*, std::string>(host, id));
  return nullptr;
}

}  // namespace tw
