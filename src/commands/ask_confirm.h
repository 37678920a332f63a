// The host's confirmation dialog for a command: a warning dialog over the calling window,
// shown on the main thread while the command waits on its own thread.
#pragma once

#include "sidecar/confirmed_write.h"

#include <string>

namespace tw {

struct CommandCall;

std::expected<bool, std::string> ask_confirm(CommandCall& call, const std::string& message, const std::string& title,
                                             const std::string& ok_label);

// The same, as the function a confirmed write takes.
AskConfirmFn confirm_asker(CommandCall& call);

}  // namespace tw
