// `studio_save`, `studio_remove` and `studio_logo`: the studio list of the workspace. The
// bodies take the workspace behind its lock and the data folder, so they run without windows.
#pragma once

#include "commands/dispatcher.h"
#include "workspace/records.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// Creates a studio (no id) or renames and recolours one; answers the saved studio.
CommandResult studio_save_body(Guarded<Workspace>& workspace, const std::filesystem::path& data_dir,
                               const std::optional<std::string>& id, std::string_view name,
                               std::string_view color);

// Removes the studio and every reference to it; an unknown id is no error. Answers null.
CommandResult studio_remove_body(Guarded<Workspace>& workspace, const std::filesystem::path& data_dir,
                                 std::string_view id);

// Nothing when the studio exists, else "unknown studio" (or "state poisoned").
std::optional<CommandError> find_studio(Guarded<Workspace>& workspace, std::string_view id);

// Sets (or with none clears) the studio's logo, looking it up afresh; answers the studio.
CommandResult set_studio_logo(Guarded<Workspace>& workspace, const std::filesystem::path& data_dir,
                              std::string_view id, std::optional<std::string> logo);

CommandResult cmd_studio_save(CommandCall& call);
CommandResult cmd_studio_remove(CommandCall& call);
CommandResult cmd_studio_logo(CommandCall& call);

}  // namespace tw
