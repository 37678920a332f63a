// The nine commands a tray menu panel page drives its panel with.
#pragma once

#include "commands/dispatcher.h"

namespace tw {

CommandResult cmd_menu_state(CommandCall& call);
CommandResult cmd_menu_ready(CommandCall& call);
CommandResult cmd_menu_open_sub(CommandCall& call);
CommandResult cmd_menu_pin_sub(CommandCall& call);
CommandResult cmd_menu_close_subs(CommandCall& call);
CommandResult cmd_menu_close(CommandCall& call);
CommandResult cmd_menu_dismiss(CommandCall& call);
CommandResult cmd_menu_pin(CommandCall& call);
CommandResult cmd_menu_select(CommandCall& call);

}  // namespace tw
