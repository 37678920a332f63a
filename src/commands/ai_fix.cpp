/*
 * Runs the AI fix commands for an app folder. Each handler reads its arguments, checks the caller
 * and calls a body that looks up the folder under the workspace lock. info reports the prompt,
 * whether claude is found and the folder's git state. run hands the prompt to run_ai_fix_job and
 * streams its lines to the main window, and undo takes a stored run out and reverts it.
 */
#include "commands/ai_fix.h"

#include "ai_fix/git.h"
#include "ai_fix/runs.h"
#include "app/state.h"
#include "commands/guard.h"
#include "shell/bridge.h"
#include "sidecar/job_id.h"

namespace tw {

namespace {

CommandResult failure(const std::string& message) {
  return std::unexpected(error_from_message(message));
}

}  // namespace

std::expected<std::string, CommandError> find_project_folder(Guarded<Workspace>& workspace,
                                                             const std::string& project_id) {
  // The lock lives only inside this function, and the returned path is a copy.
  auto held = lock_workspace(workspace);
  if (!held) return std::unexpected(held.error());
  for (const auto& project : (*held)->projects) {
    if (project.id == project_id) return project.path;
  }
  return std::unexpected(error_from_message("unknown project"));
}

AiFinding finding_argument(const Args& args) {
  const auto& raw = args.raw();
  if (!raw.is_object() || !raw.contains("finding")) args.value("finding");  // refuses as missing
  // The page's object cannot hold a member twice; the reader still refuses one that does.
  auto finding = read_ai_finding(nlohmann::ordered_json::parse(raw.at("finding").dump()));
  if (!finding) args.fail("finding", finding.error());
  return std::move(*finding);
}

CommandResult ai_fix_info_body(Guarded<Workspace>& workspace, const std::string& project_id, const AiFinding& finding) {
  // The prompt is built first, so a finding it cannot use fails before the workspace is touched.
  auto prompt = build_ai_fix_prompt(finding);
  if (!prompt) return failure(prompt.error());
  auto folder = find_project_folder(workspace, project_id);
  if (!folder) return std::unexpected(folder.error());
  const bool claude = find_claude().has_value();
  // A folder without a usable git snapshot still answers: git is false, gitError holds the reason
  // and dirty is an empty array.
  auto snapshot = git_snapshot(*folder);

  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["claude"] = claude;
  out["prompt"] = *prompt;
  out["git"] = snapshot.has_value();
  out["gitError"] = snapshot ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(snapshot.error());
  out["dirty"] = snapshot ? changes_to_json(snapshot->changes) : nlohmann::ordered_json::array();
  return out;
}

CommandResult ai_fix_run_body(Guarded<Workspace>& workspace, const std::string& project_id, const AiFinding& finding,
                              const std::string& job, AiFixEmit emit, const AiFixLimits& limits) {
  // The job id, prompt, folder and agent are all checked before anything runs.
  if (auto valid = check_job_id(job); !valid) return std::unexpected(valid.error());
  auto prompt = build_ai_fix_prompt(finding);
  if (!prompt) return failure(prompt.error());
  auto folder = find_project_folder(workspace, project_id);
  if (!folder) return std::unexpected(folder.error());
  auto agent = find_claude();
  if (!agent) return failure("Claude Code (claude) was not found on PATH");
  auto result = run_ai_fix_job(AiFixRunInput{*folder, *agent, *prompt, job, std::move(emit)}, limits);
  if (!result) return failure(result.error());
  return std::move(*result);
}

CommandResult ai_fix_undo_body(const std::string& run_id) {
  // The run is taken out before undoing. When the undo fails with keep_run set, the run is stored
  // again under the same id so the undo can be retried; otherwise it is gone.
  auto run = take_ai_fix_run(run_id);
  if (!run) return failure("no such AI fix run");
  auto handled = undo_ai_fix_job(*run);
  if (!handled) {
    if (handled.error().keep_run) return_ai_fix_run(run_id, std::move(*run));
    return failure(handled.error().message);
  }
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& p : *handled) out.push_back(p);
  return out;
}

CommandResult cmd_ai_fix_info(CommandCall& call) {
  std::string project_id = call.args.text("projectId");
  AiFinding finding = finding_argument(call.args);
  if (auto e = check_caller(call)) return std::unexpected(*e);
  return ai_fix_info_body(call.host.state->workspace, project_id, finding);
}

CommandResult cmd_ai_fix_run(CommandCall& call) {
  std::string project_id = call.args.text("projectId");
  AiFinding finding = finding_argument(call.args);
  std::string job = call.args.text("job");
  if (auto e = check_caller(call)) return std::unexpected(*e);
  shell::Bridge& bridge = call.host.bridge;
  // Each output line goes to the main window as an "ai-fix" event tagged with its job id; the
  // bridge is captured by reference.
  auto emit = [&bridge](const std::string& job_id, const std::string& line) {
    bridge.emit_to("main", "ai-fix", nlohmann::ordered_json{{"job", job_id}, {"line", line}});
  };
  return ai_fix_run_body(call.host.state->workspace, project_id, finding, job, emit);
}

CommandResult cmd_ai_fix_undo(CommandCall& call) {
  std::string run_id = call.args.text("runId");
  if (auto e = check_caller(call)) return std::unexpected(*e);
  return ai_fix_undo_body(run_id);
}

}  // namespace tw
