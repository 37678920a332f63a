/*
 * Remembers window geometry by label. The constructor loads the saved states, and track applies a
 * saved state to a new window and hooks its configure and window-state events. Each event updates
 * states_ and calls changed, which schedules a delayed save. Both handlers share one Tracked
 * record pointing back at this object and its map.
 */
#include "shell/window_memory.h"

namespace tw::shell {

namespace {

struct Tracked {
  WindowMemory* memory;
  std::string label;
  WindowStates* states;
};

}  // namespace

WindowMemory::WindowMemory(std::filesystem::path file) : file_(std::move(file)), states_(load_window_states(file_)) {}

void WindowMemory::track(Window& window) {
  if (!window_state_filter(window.label)) return;
  if (auto it = states_.find(window.label); it != states_.end()) {
    const WindowState& s = it->second;
    // Clears any centring set at creation so the restored position is used.
    gtk_window_set_position(window.window, GTK_WIN_POS_NONE);
    gtk_window_resize(window.window, s.width, s.height);
    gtk_window_move(window.window, s.x, s.y);
    gtk_window_set_decorated(window.window, s.decorations);
    if (s.maximized) gtk_window_maximize(window.window);
    if (s.fullscreen) gtk_window_fullscreen(window.window);
  }
  // Freed by the destroy notify of the window-state-event connection; the configure-event
  // connection frees nothing.
  auto* tracked = new Tracked{this, window.label, &states_};
  // Size and position only while the window is in its normal state, so a maximised window
  // comes back to its last normal geometry when it is restored.
  g_signal_connect(window.window, "configure-event",
                   G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer data) -> gboolean {
                     auto* t = static_cast<Tracked*>(data);
                     // operator[] adds a default entry with width 0 for a label not stored yet;
                     // save leaves such entries out until a configure event fills in their size.
                     auto& s = (*t->states)[t->label];
                     GtkWindow* w = GTK_WINDOW(widget);
                     if (!gtk_window_is_maximized(w) && !s.fullscreen) {
                       gtk_window_get_size(w, &s.width, &s.height);
                       gtk_window_get_position(w, &s.x, &s.y);
                     }
                     s.decorations = gtk_window_get_decorated(w);
                     t->memory->changed();
                     return FALSE;
                   }),
                   tracked);
  g_signal_connect_data(
      window.window, "window-state-event",
      G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer data) -> gboolean {
        auto* t = static_cast<Tracked*>(data);
        auto& s = (*t->states)[t->label];
        s.maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
        s.fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
        t->memory->changed();
        return FALSE;
      }),
      tracked, [](gpointer data, GClosure*) { delete static_cast<Tracked*>(data); }, GConnectFlags(0));
}

// Debounces saving: while a 400 ms timer is pending, further changes add nothing, and the timer
// clears save_source_ before it saves.
void WindowMemory::changed() {
  if (save_source_) return;
  save_source_ = g_timeout_add(
      400,
      +[](gpointer self) -> gboolean {
        auto* memory = static_cast<WindowMemory*>(self);
        memory->save_source_ = 0;
        memory->save();
        return G_SOURCE_REMOVE;
      },
      this);
}

void WindowMemory::save() {
  // An explicit save cancels the pending timer, so the file is not written a second time
  // afterwards.
  if (save_source_) {
    g_source_remove(save_source_);
    save_source_ = 0;
  }
  WindowStates complete;
  for (const auto& [label, s] : states_)
    if (s.width > 0 && s.height > 0) complete.emplace(label, s);
  (void)save_window_states(file_, complete);
}

}  // namespace tw::shell
