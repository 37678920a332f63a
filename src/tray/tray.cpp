/*
 * Drives the tray at run time: it creates the tray item with its native menu, turns icon clicks
 * into showing the card window or opening a menu panel, and turns chosen menu items into commands
 * for the main window. Shared state lives in the tray_state and last_tray_summary singletons,
 * whose Guarded parts are locked briefly and released before windows are touched or threads
 * started. build_tray must run first, because the other functions read the item and host it
 * stores. apply_tray_summary keeps the tooltip, menu model, open panels and badged icon in step
 * with each new summary.
 */
#include "tray/tray.h"

#include "app/logs.h"
#include "shell/bridge.h"
#include "shell/runtime.h"
#include "shell/windows.h"
#include "tray/card.h"
#include "tray/panel_windows.h"
#include "tray/routes.h"

#include <thread>
#include <variant>

namespace tw {

namespace {

// Copies the context's default icon bytes and always describes them as 32 by 32 RGBA, so a caller
// can badge the copy without touching the original.
std::optional<shell::IconImage> default_icon(const Host& host) {
  const auto& icon = host.context.default_window_icon;
  return shell::IconImage{std::vector<std::uint8_t>(icon.begin(), icon.end()), 32, 32};
}

// Recursive: a submenu's children go into its own entry's children, and a separator carries only
// its kind.
void append_entries(std::vector<shell::MenuEntry>& out, const MenuModel& model) {
  for (const auto& n : model) {
    shell::MenuEntry e;
    switch (n.kind) {
      case MenuNode::Kind::item:
        e.kind = shell::MenuEntry::Kind::item;
        e.id = n.id;
        e.label = n.label;
        e.enabled = n.enabled;
        break;
      case MenuNode::Kind::separator: e.kind = shell::MenuEntry::Kind::separator; break;
      case MenuNode::Kind::submenu:
        e.kind = shell::MenuEntry::Kind::submenu;
        e.label = n.label;
        append_entries(e.children, n.items);
        break;
    }
    out.push_back(std::move(e));
  }
}

// Logical rects are scaled to physical pixels by the main window's scale, or 1.0 without one: rect
// 10,20,24,24 at scale 2 becomes 20,40,48,48. An empty rect falls back to a 1 by 1 rect at the
// unscaled click point.
Rect anchor_of(Host& host, const shell::TrayIconEvent& event) {
  double scale = host.windows.scale_factor("main").value_or(1.0);
  double k = event.logical ? scale : 1.0;
  Rect icon{event.rect_x * k, event.rect_y * k, event.rect_width * k, event.rect_height * k};
  if (icon.width > 0 && icon.height > 0) return icon;
  return {event.x, event.y, 1, 1};
}

// Left click toggles the card; with no card window at all, the main window is shown instead.
void left_click(Host& host, const Rect& anchor) {
  if (!host.windows.find("card")) {
    show_main_window(host);
    return;
  }
  if (host.windows.visible("card").value_or(false)) {
    host.windows.hide("card");
    note_card_hidden();
    return;
  }
  // When card_click_too_soon judges this click too close to the card's last hiding, the card stays
  // hidden.
  if (auto hidden = card_last_hidden().lock()) {
    if (card_click_too_soon(**hidden, std::chrono::steady_clock::now())) return;
  }
  // The anchor is kept so resize_card can place the card again at the same icon.
  if (auto saved = card_anchor().lock()) **saved = anchor;
  double height = kCardDefaultHeight;
  if (auto h = card_height().lock()) height = **h;
  place_card_window(host, anchor, height);
  host.windows.show("card");
  host.windows.focus("card");
  emit_signal(host, "card", "card-shown");
  emit_signal(host, "main", "card-request");
}

void right_click(Host& host, const Rect& anchor) {
  auto& panels = tray_state().panels;
  // Right clicks do nothing while panels are marked unavailable, which build_tray sets from the
  // start.
  if (panels.panels_unavailable.load()) return;
  std::vector<std::string> removed;
  std::string label;
  {
    auto held = panels.panels.lock();
    if (!held) return;
    removed = collect_stale_panels((*held)->map);
    remove_panels((*held)->map, removed);
    PanelAnchor a;
    a.kind = PanelAnchor::Kind::tray_rect;
    a.rect = anchor;
    label = insert_menu_panel(**held, {}, false, std::nullopt, a);
  }
  destroy_panel_windows(host, removed);
  // host is captured by reference, so it must outlive the detached thread; the label is copied.
  std::thread([&host, label] { build_panel_thread(host, label); }).detach();
}

}  // namespace

TrayState& tray_state() {
  static TrayState state;
  return state;
}

Guarded<std::optional<std::string>>& last_tray_summary() {
  static Guarded<std::optional<std::string>> slot;
  return slot;
}

std::vector<shell::MenuEntry> to_menu_entries(const MenuModel& model) {
  std::vector<shell::MenuEntry> out;
  append_entries(out, model);
  return out;
}

WindowConfig floating_window_config(std::string label, std::string page, double width, double height) {
  WindowConfig c;
  c.label = std::move(label);
  c.page = std::move(page);
  c.title = "tidewarden";
  c.width = width;
  c.height = height;
  c.resizable = false;
  c.visible = false;
  c.transparent = true;
  c.decorations = false;
  c.always_on_top = true;
  c.focus = false;
  c.skip_taskbar = true;
  c.maximizable = false;
  c.minimizable = false;
  c.share_process_with = "main";
  return c;
}

WindowConfig card_window_config() {
  return floating_window_config("card", "card.html", kCardWidth, kCardDefaultHeight);
}

std::optional<std::string> build_tray(Host& host) {
  TrayState& state = tray_state();
  state.host = &host;
  // The stored model and the item's first native menu both come from initial_tray_model.
  if (auto model = state.panels.model.lock()) **model = initial_tray_model();
  state.panels.panels_unavailable.store(true);
  shell::TrayHandlers handlers;
  handlers.on_icon_event = [&host](const shell::TrayIconEvent& e) { handle_tray_icon_event(host, e); };
  handlers.on_menu_item = [&host](const std::string& id) { on_menu_event(host, id); };
  auto item = shell::TrayItem::create("main", host.context.product_name, host.context.product_name,
                                      default_icon(host), to_menu_entries(initial_tray_model()), std::move(handlers));
  // A failed create leaves item empty and answers its error text, so the program runs without a
  // tray.
  if (!item) return item.error();
  state.item = std::move(*item);
  return std::nullopt;
}

void emit_signal(Host& host, const std::string& label, const std::string& event) {
  host.bridge.emit_to(label, event, nlohmann::ordered_json(nullptr));
}

// The item is flushed first so pending bus replies are sent before the loop ends.
void quit_program(Host& host) {
  // The answer to the bus call that chose Quit goes out before the process ends.
  if (auto& item = tray_state().item) item->flush();
  if (tray_state().request_exit) tray_state().request_exit();
}

// Runs on the main thread. The pending route is taken and cleared even when stale, so it is
// delivered at most once, and only if the main window exists.
void show_main_window(Host& host) {
  shell::on_main([&host] {
    if (!host.windows.find("main")) return;
    host.windows.unminimize("main");
    host.windows.show("main");
    host.windows.focus("main");
    std::optional<PendingRoute> route;
    {
      auto held = pending_route().lock();
      // If the lock yields nothing, the route stays stored.
      if (!held) return;
      route = std::move(**held);
      (*held)->reset();
    }
    if (route && pending_route_fresh(route->stored, std::chrono::steady_clock::now()))
      host.bridge.emit_to("main", "tray-route", route->route);
  });
}

void handle_tray_menu_event(Host& host, const std::string& id) {
  auto command = parse_tray_menu_id(id);
  if (!command) return;
  if (std::holds_alternative<TrayOpen>(*command)) {
    show_main_window(host);
  } else if (std::holds_alternative<TrayQuit>(*command)) {
    quit_program(host);
  } else if (auto* action = std::get_if<TrayAction>(&*command)) {
    host.bridge.emit_to("main", "tray-action", action->text);
  } else if (auto* go = std::get_if<TrayNavigate>(&*command)) {
    show_main_window(host);
    host.bridge.emit_to("main", "tray-route", go->route);
  }
}

// The tray's own handler runs before the application-wide listeners, for every id, including ids
// it does not recognise.
void on_menu_event(Host& host, const std::string& id) {
  handle_tray_menu_event(host, id);
  for (const auto& listener : tray_state().menu_listeners) listener(id);
}

void handle_tray_icon_event(Host& host, const shell::TrayIconEvent& event) {
  // Only the button-up of a click acts; other icon events are ignored.
  if (event.kind != shell::TrayIconEvent::Kind::click || !event.button_up) return;
  Rect anchor = anchor_of(host, event);
  if (event.button == shell::TrayIconEvent::Button::left) left_click(host, anchor);
  else if (event.button == shell::TrayIconEvent::Button::right) right_click(host, anchor);
}

std::optional<WorkArea> monitor_work_area(Host& host, double x, double y) {
  auto area = host.windows.work_area_at(x, y);
  if (!area) return std::nullopt;
  return WorkArea{area->x, area->y, area->width, area->height, area->scale};
}

// The monitor is found at the anchor's centre, falling back to the card's own work area; with
// neither, the card is left as it is. Sizes are scaled by that monitor: a height of 400 at scale
// 1.5 becomes 600 pixels, with an 8-unit margin becoming 12.
void place_card_window(Host& host, const Rect& anchor, double height) {
  double cx = anchor.x + anchor.width / 2, cy = anchor.y + anchor.height / 2;
  std::optional<WorkArea> area = monitor_work_area(host, cx, cy);
  if (!area) {
    if (auto own = host.windows.work_area_of("card"))
      area = WorkArea{own->x, own->y, own->width, own->height, own->scale};
  }
  if (!area) return;
  double w = kCardWidth * area->scale, h = height * area->scale;
  host.windows.set_size("card", to_u32_size(w), to_u32_size(h));
  Point p = card_position(anchor, *area, w, h, 8 * area->scale);
  host.windows.move("card", to_i32_saturating(p.x), to_i32_saturating(p.y));
}

void hide_card(Host& host) {
  if (!host.windows.find("card")) return;
  host.windows.hide("card");
  note_card_hidden();
}

void show_main_from_card(Host& host) {
  if (!host.windows.find("main")) return;
  host.windows.unminimize("main");
  host.windows.show("main");
  host.windows.focus("main");
}

// The clamped height is stored even when no anchor was saved, so the next left click uses it;
// placement happens only after a left click has saved an anchor.
void resize_card(Host& host, double height) {
  if (!host.windows.find("card")) return;
  double clamped = clamp_card_height(height);
  if (auto h = card_height().lock()) **h = clamped;
  std::optional<Rect> anchor;
  if (auto a = card_anchor().lock()) anchor = **a;
  if (anchor) place_card_window(host, *anchor, clamped);
}

void set_native_tray_menu(Host& host) {
  auto& item = tray_state().item;
  if (!item) return;
  // A failure is only logged, leaving the item's previous menu in place.
  MenuModel model = current_menu_model(tray_state().panels);
  // The item serves its menu over the bus; nothing here can fail half-way.
  if (auto failure = item->set_menu(to_menu_entries(model)))
    log_host("warn", "native tray menu not built: " + *failure);
}

void use_native_menu(Host& host) {
  // exchange makes the warning appear only on the first switch to the native menu.
  bool was = tray_state().panels.panels_unavailable.exchange(true);
  if (!was) log_host("warn", "tray menu panels unavailable: the native menu is used");
  shell::on_main([&host] {
    set_native_tray_menu(host);
    shell::Window* main = host.windows.find("main");
    if (!main) return;
    auto menu = shell::build_native_menu_widget(to_menu_entries(current_menu_model(tray_state().panels)),
                                                [&host](const std::string& id) { on_menu_event(host, id); });
    // The menu pops up over the main window at the pointer; without a main window only the tray
    // menu is updated.
    if (menu) shell::popup_native_menu_at_pointer(main->window, *menu);
  });
}

// The fingerprint is stored only after every step succeeds, so a failed apply is tried again with
// the same summary, while a repeat of the last applied summary returns at once.
std::optional<CommandError> apply_tray_summary(Host& host, const TraySummary& summary) {
  auto& item = tray_state().item;
  if (!item) return std::nullopt;
  std::string fingerprint = summary_fingerprint(summary);
  {
    auto held = last_tray_summary().lock();
    if (held && **held && ***held == fingerprint) return std::nullopt;
  }
  // Tooltip cut to 120 by sanitize_label; an empty result falls back to the product name.
  std::string tooltip = sanitize_label(summary.tooltip, 120);
  if (tooltip.empty()) tooltip = host.context.product_name;
  if (auto failure = item->set_tooltip(tooltip)) return error_from_message(*failure);

  MenuModel model = final_tray_model(summary);
  // Treated as changed when the model lock yields nothing.
  bool changed = true;
  auto& panels = tray_state().panels;
  if (auto held = panels.model.lock()) {
    changed = !menu_models_equal(**held, model);
    **held = model;
  }
  if (changed) {
    std::vector<std::string> removed, remaining;
    if (auto held = panels.panels.lock()) {
      PanelMap& map = (*held)->map;
      std::vector<std::string> gone;
      for (const auto& [label, panel] : map) {
        if (panel_path_gone(model, panel.pinned, panel.path)) gone.push_back(label);
      }
      for (const auto& label : gone) {
        // Removing an earlier label's tree may already have removed this one.
        if (!find_panel(map, label)) continue;
        auto tree = remove_panel_tree(map, label);
        removed.insert(removed.end(), tree.begin(), tree.end());
      }
      for (const auto& [label, panel] : map) remaining.push_back(label);
    }
    destroy_panel_windows(host, removed);
    // Parsed keeping order: each node's members go out as the model writes them.
    const auto payload = nlohmann::ordered_json::parse(menu_model_json(model));
    for (const auto& label : remaining) host.bridge.emit_to(label, "menu-model", payload);
    // While panels are unavailable, the native menu also follows the new model.
    if (panels.panels_unavailable.load()) set_native_tray_menu(host);
  }

  auto icon = default_icon(host);
  if (icon) {
    // The badge is drawn on a fresh copy, so a zero attention count restores the plain icon.
    if (summary.attention > 0) draw_attention_badge(icon->rgba, icon->width, icon->height);
    if (auto failure = item->set_icon(*icon)) return error_from_message(*failure);
  }
  if (auto held = last_tray_summary().lock()) **held = std::move(fingerprint);
  return std::nullopt;
}

}  // namespace tw
