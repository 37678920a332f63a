// The update commands of the Settings screen, and the automatic update task's wiring.
#pragma once

#include "commands/dispatcher.h"

namespace tw {

CommandResult cmd_update_check(CommandCall& call);
CommandResult cmd_update_install(CommandCall& call);

// Starts the automatic update task for the rest of the process.
void start_auto_update_task(Host& host);

}  // namespace tw
