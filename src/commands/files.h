// Pickers for files of an app folder and saving exports, from the main window.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>

#include "commands/error.h"

namespace tw {

struct CommandCall;
using CommandResult = std::expected<nlohmann::ordered_json, CommandError>;

CommandResult cmd_image_pick(CommandCall& call);
CommandResult cmd_price_sheet_pick(CommandCall& call);
CommandResult cmd_export_save(CommandCall& call);

}  // namespace tw
