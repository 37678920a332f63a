// The app folder commands: adding, initialising, locating, listing, removing, assigning
// accounts, revealing files and the fastlane import. Bodies that need no window take the
// application state, so they run in tests without GTK.
#pragma once

#include "commands/dispatcher.h"

#include <optional>
#include <string>
#include <vector>

namespace tw {

struct AppState;

// Reconciles, then {ProjectView...} in workspace order.
CommandResult projects_list_body(AppState& state);
// Removes the folder's record, links, ignore key and studio assignment, its saved reads;
// saves, then drops its entry from the registry file.
CommandResult project_remove_body(AppState& state, const std::string& id);
CommandResult project_set_accounts_body(AppState& state, const std::string& id,
                                        const std::optional<std::string>& play,
                                        const std::optional<std::string>& apple);
// The second half of project_locate, after the folder was picked and inspected.
CommandResult project_locate_apply(AppState& state, const std::string& id, const std::string& folder,
                                   const std::optional<std::string>& inspected_name);

CommandResult cmd_project_add(CommandCall& call);
CommandResult cmd_project_init(CommandCall& call);
CommandResult cmd_project_locate(CommandCall& call);
CommandResult cmd_projects_list(CommandCall& call);
CommandResult cmd_project_remove(CommandCall& call);
CommandResult cmd_project_set_accounts(CommandCall& call);
CommandResult cmd_project_reveal(CommandCall& call);
CommandResult cmd_project_import_fastlane(CommandCall& call);

}  // namespace tw
