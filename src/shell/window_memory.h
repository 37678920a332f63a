// Keeps the geometry of the remembered windows across runs: restores it when a window is
// created and saves it (shortly after a change, and at exit).
#pragma once

#include "shell/window_state.h"
#include "shell/windows.h"

#include <filesystem>

namespace tw::shell {

class WindowMemory {
 public:
  explicit WindowMemory(std::filesystem::path file);
  // Restores the window's saved state (if its label is remembered) and follows changes.
  void track(Window& window);
  // Writes the file now (main thread).
  void save();

 private:
  void changed();

  std::filesystem::path file_;
  WindowStates states_;
  guint save_source_ = 0;
};

}  // namespace tw::shell
