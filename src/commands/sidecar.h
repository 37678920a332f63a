// The bodies of `sidecar_status` and `job_cancel`, run after the dispatcher has decoded
// the arguments and the caller guard has passed. Both block their thread: run them on
// the blocking pool.
#pragma once

#include "commands/error.h"
#include "sidecar/client.h"

#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>

namespace tw {

// Starts the sidecar when none runs and answers {running, version, protocol, methods,
// tools}; `tools` is the answer of "system.tools", or null when that request failed.
std::expected<nlohmann::ordered_json, CommandError> sidecar_status_body(SidecarSlot& slot);

// The other owners of job ids: each looks the job up, asks it to stop, and says whether
// it found it. An empty function finds nothing.
struct JobCancellers {
  std::function<bool(std::string_view job)> downloads;
  std::function<bool(std::string_view job)> ai_fix;
};

// "bad job id", or whether anything of that job was told to stop: a download, an AI fix
// run, or sidecar requests of the job or of the job followed by ":p". Never starts a
// sidecar.
std::expected<bool, CommandError> job_cancel_body(SidecarSlot& slot, std::string_view job,
                                                  const JobCancellers& others = {});

struct CommandCall;
using CommandResult = std::expected<nlohmann::ordered_json, CommandError>;
CommandResult cmd_sidecar_status(CommandCall& call);
CommandResult cmd_job_cancel(CommandCall& call);

}  // namespace tw
