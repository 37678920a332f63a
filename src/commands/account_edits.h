// Commands on one existing store account (rename, developer id, check, removal) and the
// store apps of the accounts. Bodies take the application state, so they run without GTK.
#pragma once

#include "commands/dispatcher.h"

#include <optional>
#include <string>

namespace tw {

struct AppState;

// The Play developer id refusal: where the digits come from.
inline constexpr std::string_view kDeveloperIdMessage =
    "developer id: the digits at the end of the Play Console's developer page address, "
    "play.google.com/console/u/0/developers/<id>";

CommandResult account_update_body(AppState& state, const std::string& id, const std::string& label,
                                  const std::optional<std::string>& studio);
CommandResult account_set_play_developer_body(AppState& state, const std::string& id,
                                              const std::optional<std::string>& developer_id);
// `stamp` names the removed-keys folder (YYYYMMDDTHHMMSSZ).
CommandResult account_remove_body(AppState& state, const std::string& id, const std::string& stamp);

CommandResult cmd_account_update(CommandCall& call);
CommandResult cmd_account_set_play_developer(CommandCall& call);
CommandResult cmd_account_check(CommandCall& call);
CommandResult cmd_account_remove(CommandCall& call);
CommandResult cmd_store_apps_refresh(CommandCall& call);
CommandResult cmd_store_apps_cached(CommandCall& call);

}  // namespace tw
