/*
 * Three main-window commands each read their arguments into a request, pass the caller check, then
 * hand the application state to a sidecar helper: the generic call, the confirmed write or the
 * portfolio status. The generic call and the portfolio status answer plain json and go through
 * `answer`. The confirmed write already answers a command result and gets an asker built from the
 * call.
 */
#include "commands/store.h"

#include "app/state.h"
#include "commands/ask_confirm.h"
#include "commands/dispatcher.h"
#include "commands/guard.h"
#include "sidecar/confirmed_write.h"
#include "sidecar/policy.h"
#include "sidecar/portfolio.h"

namespace tw {

namespace {

// Errors pass through unchanged. A value becomes ordered_json, whose object keys keep the sorted
// order nlohmann::json gave them.
CommandResult answer(std::expected<nlohmann::json, CommandError> result) {
  if (!result) return std::unexpected(result.error());
  return nlohmann::ordered_json(*result);
}

}  // namespace

CommandResult cmd_sidecar_call(CommandCall& call) {
  SidecarCallRequest request;
  request.method = call.args.text("method");
  request.project_id = call.args.opt_text("projectId");
  request.params = call.args.opt_value("params");
  request.job = call.args.opt_text("job");
  if (auto e = check_caller(call)) return std::unexpected(*e);
  return answer(sidecar_call(*call.host.state, request));
}

CommandResult cmd_write_with_confirm(CommandCall& call) {
  WriteRequest request;
  request.method = call.args.text("method");
  request.project_id = call.args.text("projectId");
  request.args = call.args.opt_value("args");
  request.job = call.args.opt_text("job");
  if (auto e = check_caller(call)) return std::unexpected(*e);
  return write_with_confirm(*call.host.state, request, confirm_asker(call));
}

CommandResult cmd_portfolio_status(CommandCall& call) {
  PortfolioRequest request;
  // Absent flags read as false and absent store lists as empty.
  request.live = call.args.opt_flag("live").value_or(false);
  request.stores = call.args.opt_texts("stores").value_or(std::vector<std::string>{});
  request.job = call.args.opt_text("job");
  if (auto e = check_caller(call)) return std::unexpected(*e);
  return answer(portfolio_status(*call.host.state, request));
}

}  // namespace tw
