// The main window's tray commands: the tray summary and desktop notifications.
#pragma once

#include "commands/dispatcher.h"

namespace tw {

CommandResult cmd_tray_update(CommandCall& call);
CommandResult cmd_notify(CommandCall& call);

}  // namespace tw
