// How the program lives in the tray: closing the main window only hides it; the status
// card hides when closed or when it loses focus.
#pragma once

#include "shell/windows.h"

#include <functional>

namespace tw {

// Attaches the handlers to one window (other labels are left alone). `card_hidden` is
// told whenever the card hides; `quit` runs for Ctrl+Q in the main window (the tray's Quit).
void attach_window_events(shell::Window& window, std::function<void()> card_hidden, std::function<void()> quit);

// Whether a key press is the quit shortcut: Ctrl+Q without Shift or Alt.
bool is_quit_key(guint keyval, GdkModifierType state);

}  // namespace tw
