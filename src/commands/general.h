// The host's own small commands: what program the pages run in, and opening outside
// pages on the allowed sites.
#pragma once

#include "commands/dispatcher.h"

namespace tw {

// The site test of `open_external` (also used by the card's link action).
bool is_allowed_external_url(std::string_view url);
// The refusal text for a URL outside the allowed sites.
std::string external_refusal();

CommandResult cmd_app_info(CommandCall& call);
CommandResult cmd_open_external(CommandCall& call);
CommandResult cmd_log_webview(CommandCall& call);

}  // namespace tw
