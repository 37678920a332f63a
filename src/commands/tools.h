// The tool commands: what the two downloadable tools are, installing and removing them.
#pragma once

#include "commands/dispatcher.h"

namespace tw {

CommandResult cmd_tools_info(CommandCall& call);
CommandResult cmd_tools_install(CommandCall& call);
CommandResult cmd_tools_uninstall(CommandCall& call);

}  // namespace tw
