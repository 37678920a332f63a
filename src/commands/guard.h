// The caller guards: each command checks that it is called from its kind of window and
// from a page of the program's own origin.
#pragma once

#include "commands/error.h"

#include <optional>
#include <string>
#include <string_view>

namespace tw {

struct CommandCall;

// Label tests, separate so they can be tested without windows.
bool is_menu_label(std::string_view label);

enum class Guard { main, card, menu };

// The guard on a window's label and its current page URL (nothing when the window's page
// could not be asked for).
std::optional<CommandError> check_window(Guard guard, std::string_view label, const std::optional<std::string>& url);

std::optional<CommandError> check_caller(CommandCall& call);
std::optional<CommandError> check_card_caller(CommandCall& call);
std::optional<CommandError> check_menu_caller(CommandCall& call);

}  // namespace tw
