// The application state as a command reaches it.
#pragma once

#include "app_state.h"
#include "commands/dispatcher.h"

#include <expected>

namespace tw {

// The state is built by the set-up step before the first page can call; a call that still
// comes earlier is refused instead of touching a state that does not exist yet.
inline std::expected<AppState*, CommandError> app_state(CommandCall& call) {
  if (!call.host.state) return std::unexpected(error_from_message("the program is still starting"));
  return call.host.state;
}

}  // namespace tw
