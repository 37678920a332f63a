/*
 * Answers sidecar_status and job_cancel. Their bodies take a SidecarSlot rather than a
 * CommandCall, so they can run without windows. Status starts or reuses the sidecar through
 * ensure_sidecar, asks it for "system.tools", and lists its methods. Cancel checks the job id and
 * then offers it to the download owner, the AI fix owner and a running sidecar.
 */
#include "commands/sidecar.h"

#include "ai_fix/jobs.h"
#include "app/state.h"
#include "commands/dispatcher.h"
#include "commands/guard.h"

#include "sidecar/job_id.h"

#include <memory>
#include <string>

namespace tw {

namespace {

nlohmann::ordered_json method_view(const MethodInfo& m) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["method"] = m.method;
  out["title"] = m.title;
  out["description"] = m.description;
  out["kind"] = m.kind;
  out["network"] = m.network;
  out["destructive"] = m.destructive;
  out["json"] = m.json;
  return out;
}

}  // namespace

std::expected<nlohmann::ordered_json, CommandError> sidecar_status_body(SidecarSlot& slot) {
  auto sidecar = ensure_sidecar(slot);
  // Failing to start the sidecar is the only error status reports.
  if (!sidecar) return std::unexpected(sidecar.error());
  Sidecar& s = **sidecar;

  nlohmann::json tools = nullptr;
  // A failed "system.tools" request is not an error. "tools" then stays JSON null in the answer.
  if (auto answer = sidecar_request(s, "system.tools", nlohmann::json::object()); answer)
    tools = std::move(*answer);

  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["running"] = s.running();
  out["version"] = s.version();
  out["protocol"] = s.protocol();
  nlohmann::ordered_json methods = nlohmann::ordered_json::array();
  for (const auto& m : s.methods()) methods.push_back(method_view(m));
  out["methods"] = std::move(methods);
  out["tools"] = nlohmann::ordered_json(tools);
  return out;
}

std::expected<bool, CommandError> job_cancel_body(SidecarSlot& slot, std::string_view job,
                                                  const JobCancellers& others) {
  if (auto valid = check_job_id(job); !valid) return std::unexpected(valid.error());

  // Every owner is asked, whatever the earlier ones found: one job id may name a
  // download, an AI fix run and sidecar requests at once.
  bool found = false;
  if (others.downloads && others.downloads(job)) found = true;
  if (others.ai_fix && others.ai_fix(job)) found = true;

  // The lease is held only long enough to copy the shared_ptr, so cancelling happens outside the
  // slot lock. A sidecar that is stopped, or absent, is not started just to cancel.
  std::shared_ptr<Sidecar> sidecar;
  {
    auto lease = slot.lock();
    if (lease.handle() && lease.handle()->running()) sidecar = lease.handle();
  }
  if (sidecar) {
    if (cancel_sidecar_job(*sidecar, job) > 0) found = true;
    // The same id with ":p" appended is cancelled as well. Either one counts as found when it
    // cancels at least one request.
    if (cancel_sidecar_job(*sidecar, std::string(job) + ":p") > 0) found = true;
  }
  // false only means no owner knew the id. It is answered as a value, not as an error.
  return found;
}

CommandResult cmd_sidecar_status(CommandCall& call) {
  if (auto e = check_caller(call)) return std::unexpected(*e);
  return sidecar_status_body(call.host.state->sidecar);
}

CommandResult cmd_job_cancel(CommandCall& call) {
  std::string job = call.args.text("job");
  if (auto e = check_caller(call)) return std::unexpected(*e);
  AppState& state = *call.host.state;
  JobCancellers others;
  // The downloads canceller keeps state by reference and is called only inside job_cancel_body.
  others.downloads = [&state](std::string_view j) { return cancel_download_job(state.downloads, j); };
  others.ai_fix = cancel_ai_fix_job;
  auto cancelled = job_cancel_body(state.sidecar, job, others);
  if (!cancelled) return std::unexpected(cancelled.error());
  return *cancelled;
}

}  // namespace tw
