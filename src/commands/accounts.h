// Store accounts from the main window: adding App Store Connect and Google Play keys through
// a key-file dialog, and listing the accounts.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>

#include "commands/error.h"

namespace tw {

struct CommandCall;
using CommandResult = std::expected<nlohmann::ordered_json, CommandError>;

CommandResult cmd_account_add_apple(CommandCall& call);
CommandResult cmd_account_add_play(CommandCall& call);
CommandResult cmd_accounts_list(CommandCall& call);

}  // namespace tw
