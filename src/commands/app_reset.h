// `app_reset`: forgets everything this app keeps for itself, after the user confirms; the
// credential profiles, the registry file and downloaded tools stay, and the reconcile brings
// accounts and app folders back from them.
#pragma once

#include "commands/dispatcher.h"

namespace tw {

struct AppState;

// After the user confirmed. Keys still in the keychain move into profiles first: a key that
// cannot be moved stops the reset before anything is forgotten.
CommandResult app_reset_body(AppState& state);

CommandResult cmd_app_reset(CommandCall& call);

}  // namespace tw
