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

}  // namespace

void attach_window_events(shell::Window& window, std::function<void()> card_hidden) {
  if (window.label == "main") {
    g_signal_connect(window.window, "delete-event", G_CALLBACK(hide_instead_of_close), nullptr);
  } else if (window.label == "card") {
    auto* handlers = new CardHandlers{std::move(card_hidden)};
    g_signal_connect(window.window, "delete-event", G_CALLBACK(hide_card), handlers);
    g_signal_connect_data(
        window.window, "focus-out-event", G_CALLBACK(hide_card), handlers,
        [](gpointer data, GClosure*) { delete static_cast<CardHandlers*>(data); }, GConnectFlags(0));
  }
}

}  // namespace tw
