/*
 * Runs the tray menu's panel windows from outside the main thread. Windows are made and destroyed
 * through shell::on_main_wait and shell::on_main, and GTK signals report moves and focus loss back
 * here. Detached threads sleep for the PanelTimings waits, then re-read the shared panel records
 * under their lock. They fall back to the native menu when a root panel is not built or never
 * becomes ready, and save pins only once moves settle. The panel lock is released before work is
 * sent to the main thread.
 */
#include "tray/panel_windows.h"

#include "app/logs.h"
#include "app/state.h"
#include "shell/runtime.h"
#include "shell/windows.h"
#include "tray/tray.h"

#include <gtk/gtk.h>

#include <thread>

namespace tw {

namespace {

MenuPanels& panels() {
  return tray_state().panels;
}

void attach_panel_events(Host& host, shell::Window& window) {
  struct Ctx {
    Host* host;
    std::string label;
  };
  // Each handler gets its own heap copy of the host pointer and label. The destroy notify deletes
  // it when GLib drops that closure, so the two handlers never share one.
  auto* ctx = new Ctx{&host, window.label};
  g_signal_connect_data(
      window.window, "configure-event", G_CALLBACK(+[](GtkWidget* w, GdkEventConfigure* e, gpointer data) -> gboolean {
        auto* c = static_cast<Ctx*>(data);
        // The event's coordinates are multiplied by the widget's scale factor (at least 1) before
        // being recorded as the panel position. Returning FALSE lets GTK keep handling the event.
        int scale = std::max(1, gtk_widget_get_scale_factor(w));
        panel_window_moved(*c->host, c->label, double(e->x) * scale, double(e->y) * scale);
        return FALSE;
      }),
      ctx, [](gpointer data, GClosure*) { delete static_cast<Ctx*>(data); }, GConnectFlags(0));
  g_signal_connect_data(
      window.window, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
        auto* c = static_cast<Ctx*>(data);
        panel_window_focus_lost(*c->host, c->label);
        return FALSE;
      }),
      new Ctx{&host, window.label}, [](gpointer data, GClosure*) { delete static_cast<Ctx*>(data); },
      GConnectFlags(0));
}

void remove_record(const std::string& label) {
  // When lock() yields nothing, the record is left as it is.
  if (auto held = panels().panels.lock()) remove_panels((*held)->map, {label});
}

}  // namespace

PanelTimings& panel_timings() {
  // One process-wide set of waits, read afresh each time a thread sleeps.
  static PanelTimings timings;
  return timings;
}

WindowConfig panel_window_config(const std::string& label) {
  // Every panel window loads tray-menu.html at a starting size of 280 by 220.
  return floating_window_config(label, "tray-menu.html", 280, 220);
}

bool build_panel_window(Host& host, const std::string& label) {
  return shell::on_main_wait([&host, label] {
    // A window already made under this label is kept, so a repeated build neither makes a second
    // window nor attaches its events twice.
    if (host.windows.find(label)) return true;
    shell::Window& w = host.windows.create(panel_window_config(label));
    attach_panel_events(host, w);
    return true;
  });
}

void destroy_panel_windows(Host& host, const std::vector<std::string>& labels) {
  if (labels.empty()) return;
  // The labels are captured by copy, so the main-thread work does not depend on the caller's
  // vector.
  shell::on_main([&host, labels] {
    for (const auto& l : labels) host.windows.destroy(l);
  });
}

void build_panel_thread(Host& host, std::string label) {
  // A root panel that cannot be built drops its record and switches the tray to the native menu.
  if (!build_panel_window(host, label)) {
    log_host("warn", "tray menu panel not built: the window could not be made");
    remove_record(label);
    use_native_menu(host);
    return;
  }
  // After the ready wait, there is nothing more to do if the record was removed meanwhile or is
  // already marked ready.
  std::this_thread::sleep_for(panel_timings().ready_wait);
  {
    auto held = panels().panels.lock();
    if (!held) return;
    MenuPanel* p = find_panel((*held)->map, label);
    if (!p || p->ready) return;
  }
  log_host("warn", "tray menu panel never reported ready");
  std::vector<std::string> removed;
  // The unready panel goes together with its unpinned descendants, and their windows are destroyed
  // before the native menu takes over.
  if (auto held = panels().panels.lock()) removed = remove_panel_tree((*held)->map, label);
  destroy_panel_windows(host, removed);
  use_native_menu(host);
}

void build_sub_panel_thread(Host& host, std::string label) {
  // Sub-panels get no readiness wait and no fallback; a failed build only removes the record.
  if (!build_panel_window(host, label)) remove_record(label);
}

void prebuild_panels_thread(Host& host, std::vector<std::string> labels) {
  for (const auto& label : labels) {
    if (!build_panel_window(host, label)) remove_record(label);
  }
}

void panel_cleanup_thread(Host& host) {
  // The wait lets focus settle on another panel before deciding. If any unpinned panel holds the
  // focus then, all of them stay open.
  std::this_thread::sleep_for(panel_timings().cleanup_delay);
  std::vector<std::string> stale;
  if (auto held = panels().panels.lock()) stale = collect_stale_panels((*held)->map);
  bool any_focused = shell::on_main_wait([&host, &stale] {
    for (const auto& l : stale) {
      if (host.windows.focused(l)) return true;
    }
    return false;
  });
  if (any_focused) return;
  if (auto held = panels().panels.lock()) remove_panels((*held)->map, stale);
  destroy_panel_windows(host, stale);
}

void pin_debounce_thread(Host& host, std::uint64_t generation) {
  std::this_thread::sleep_for(panel_timings().pin_delay);
  // Each move bumps pin_generation, so only the thread started by the last move within the delay
  // finds its number current and saves. Moves numbered 5, 6 and 7 end in a single save, from the
  // thread holding 7.
  if (panels().pin_generation.load() == generation) save_menu_pins(host);
}

void panel_window_moved(Host& host, const std::string& label, double x, double y) {
  bool pinned = false;
  {
    auto held = panels().panels.lock();
    if (!held) return;
    MenuPanel* p = find_panel((*held)->map, label);
    // Moves of unknown or not-yet-ready panels are ignored. Every ready panel's position is
    // updated, but only pinned ones schedule a save.
    if (!p || !p->ready) return;
    p->position = Point{x, y};
    pinned = p->pinned;
  }
  if (!pinned) return;
  std::uint64_t generation = panels().pin_generation.fetch_add(1) + 1;
  std::thread([&host, generation] { pin_debounce_thread(host, generation); }).detach();
}

// The label is unused: every focus loss starts one cleanup pass over all unpinned panels.
void panel_window_focus_lost(Host& host, const std::string&) {
  std::thread([&host] { panel_cleanup_thread(host); }).detach();
}

std::optional<PinRecord> pin_record_of(const MenuPanel& panel) {
  // Positions are rounded half away from zero and saturated to 32 bits, so x 10.5 becomes 11 and
  // -10.5 becomes -11.
  if (!panel.position) return std::nullopt;
  return PinRecord{panel.path, to_i32_saturating(round_half_away(panel.position->x)),
                   to_i32_saturating(round_half_away(panel.position->y))};
}

void save_menu_pins(Host& host) {
  std::vector<PinRecord> pins;
  {
    auto held = panels().panels.lock();
    if (!held) return;
    // Pins are gathered in label byte order, skipping pinned panels that have no position yet.
    for (const auto& [label, panel] : (*held)->map) {
      if (!panel.pinned) continue;
      if (auto record = pin_record_of(panel)) pins.push_back(std::move(*record));
    }
  }
  if (!host.state) return;
  {
    auto held = host.state->workspace.lock();
    // The workspace is written only when the gathered pins differ from the stored ones.
    if (!held || (*held)->menu_pins == pins) return;
  }
  auto saved = change_workspace(host.state->workspace, host.state->data_dir, [&](Workspace& ws) -> ChangeOutcome {
    ws.menu_pins = std::move(pins);
    return {};
  });
  if (!saved) log_host("warn", "menu pins not saved: " + saved.error().message);
}

void restore_menu_pins(Host& host, const std::vector<PinRecord>& pins) {
  if (pins.empty() || panels().panels_unavailable.load()) return;
  std::vector<std::string> labels;
  {
    auto held = panels().panels.lock();
    if (!held) return;
    std::size_t considered = 0;
    // Only the first 12 saved pins are considered, skipped ones included. A pin whose path a
    // pinned panel already shows, or whose path is longer than 8 keys, is passed over.
    for (const auto& pin : pins) {
      if (considered++ >= 12) break;
      bool exists = false;
      for (const auto& [label, panel] : (*held)->map) exists = exists || (panel.pinned && panel.path == pin.path);
      if (exists || pin.path.size() > 8) continue;
      PanelAnchor anchor;
      anchor.kind = PanelAnchor::Kind::fixed;
      anchor.at = Point{double(pin.x), double(pin.y)};
      // The new record is pinned, has no parent and is anchored at the saved point. Its position
      // is set to that point at once, so a save before any move still keeps the pin.
      std::string label = insert_menu_panel(**held, pin.path, true, std::nullopt, anchor);
      (*held)->map[label].position = Point{double(pin.x), double(pin.y)};
      labels.push_back(label);
    }
  }
  // The windows are built one after another on a detached thread, after the lock is released.
  std::thread([&host, labels] { prebuild_panels_thread(host, labels); }).detach();
}

}  // namespace tw
