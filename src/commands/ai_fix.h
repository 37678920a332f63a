// The AI fix commands: `ai_fix_info` (the agent, the prompt and the folder's git state),
// `ai_fix_run` (the agent run) and `ai_fix_undo`. The bodies run without windows, on the
// thread of their task; they block while git or the agent runs.
#pragma once

#include "ai_fix/agent.h"
#include "ai_fix/finding.h"
#include "commands/dispatcher.h"
#include "workspace/records.h"

#include <functional>
#include <string>

namespace tw {

// The folder of the app folder record with that id ("unknown project" when none; store-only
// ids never name one).
std::expected<std::string, CommandError> find_project_folder(Guarded<Workspace>& workspace, const std::string& project_id);

// The `finding` argument read strictly; a bad one refuses the call as an argument error.
AiFinding finding_argument(const Args& args);

CommandResult ai_fix_info_body(Guarded<Workspace>& workspace, const std::string& project_id, const AiFinding& finding);

using AiFixEmit = std::function<void(const std::string& job, const std::string& line)>;
CommandResult ai_fix_run_body(Guarded<Workspace>& workspace, const std::string& project_id, const AiFinding& finding,
                              const std::string& job, AiFixEmit emit, const AiFixLimits& limits = {});

CommandResult ai_fix_undo_body(const std::string& run_id);

CommandResult cmd_ai_fix_info(CommandCall& call);
CommandResult cmd_ai_fix_run(CommandCall& call);
CommandResult cmd_ai_fix_undo(CommandCall& call);

}  // namespace tw
