// How the program lives in the tray: closing the main window only hides it; the status
// card hides when closed or when it loses focus.
#pragma once

#include "shell/windows.h"

#include <functional>

namespace tw {

// Attaches the handlers to one window (other labels are left alone). `card_hidden` is
// told whenever the card hides.
void attach_window_events(shell::Window& window, std::function<void()> card_hidden);

}  // namespace tw
