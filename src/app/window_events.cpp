/*
 * Attaches close, focus and key behaviour to the shell windows by label. Closing "main" only hides
 * it, and Ctrl+Q there runs the quit callback. The "card" window hides on close or when it loses
 * focus, and then runs `card_hidden`. Callbacks live on the heap and are freed by the signal's
 * destroy notify.
 */
#include "app/window_events.h"

namespace tw {

namespace {

struct CardHandlers {
  std::function<void()> card_hidden;
};

gboolean hide_instead_of_close(GtkWidget* widget, GdkEvent*, gpointer) {
  gtk_widget_hide(widget);
  return TRUE;  // refuse the close: the window and its page stay
}

gboolean hide_card(GtkWidget* widget, GdkEvent*, gpointer data) {
  gtk_widget_hide(widget);
  if (auto* h = static_cast<CardHandlers*>(data); h->card_hidden) h->card_hidden();
  return TRUE;
}

// Connected to the window itself, so it runs before the page sees the key.
gboolean quit_on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  // Returning FALSE passes other keys on to the page.
  if (!is_quit_key(event->keyval, static_cast<GdkModifierType>(event->state))) return FALSE;
  (*static_cast<std::function<void()>*>(data))();
  return TRUE;
}

}  // namespace

bool is_quit_key(guint keyval, GdkModifierType state) {
  // Ctrl+Shift+Q and Ctrl+Alt+Q fail the equality, and lower-casing the key lets Caps Lock Q count
  // as q.
  const auto mods = state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK);
  return mods == GDK_CONTROL_MASK && gdk_keyval_to_lower(keyval) == GDK_KEY_q;
}

void attach_window_events(shell::Window& window, std::function<void()> card_hidden, std::function<void()> quit) {
  if (window.label == "main") {
    g_signal_connect(window.window, "delete-event", G_CALLBACK(hide_instead_of_close), nullptr);
    if (quit) {
      g_signal_connect_data(
          window.window, "key-press-event", G_CALLBACK(quit_on_key), new std::function<void()>(std::move(quit)),
          [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); }, GConnectFlags(0));
    }
  } else if (window.label == "card") {
    auto* handlers = new CardHandlers{std::move(card_hidden)};
    g_signal_connect(window.window, "delete-event", G_CALLBACK(hide_card), handlers);
    // Both connections share `handlers`, but only this one frees it, so it is deleted once.
    // Windows with any other label get no handlers.
    g_signal_connect_data(
        window.window, "focus-out-event", G_CALLBACK(hide_card), handlers,
        [](gpointer data, GClosure*) { delete static_cast<CardHandlers*>(data); }, GConnectFlags(0));
  }
}

}  // namespace tw
