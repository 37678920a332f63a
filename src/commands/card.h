// The card window's commands and the main window's snapshot for it.
#pragma once

#include "commands/dispatcher.h"

namespace tw {

CommandResult cmd_card_snapshot(CommandCall& call);
CommandResult cmd_card_get(CommandCall& call);
CommandResult cmd_card_action(CommandCall& call);

// The body of `card_action` once the caller passed its guard.
CommandResult run_card_action(Host& host, const std::string& action, const std::string& arg);

}  // namespace tw
