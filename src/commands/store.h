// Store reads and changes from the main window: the generic read, the confirmed write and
// the status of every app. Each runs as a task: it waits for the sidecar and dialogs.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>

#include "commands/error.h"

namespace tw {

struct CommandCall;
using CommandResult = std::expected<nlohmann::ordered_json, CommandError>;

CommandResult cmd_sidecar_call(CommandCall& call);
CommandResult cmd_write_with_confirm(CommandCall& call);
CommandResult cmd_portfolio_status(CommandCall& call);

}  // namespace tw
