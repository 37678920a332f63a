#include "commands/tray.h"

#include "commands/guard.h"
#include "shell/notifications.h"
#include "shell/runtime.h"
#include "tray/routes.h"
#include "tray/tray.h"

namespace tw {

namespace {

// How long a notification server may take to answer before the call counts as failed.
constexpr std::chrono::milliseconds kNotifyLimit{5000};

}  // namespace

CommandResult cmd_tray_update(CommandCall& call) {
  const nlohmann::json* raw = call.args.raw().is_object() && call.args.raw().contains("summary")
                                  ? &call.args.raw().at("summary")
                                  : nullptr;
  if (!raw) call.args.fail("summary", "command tray_update missing required key summary");
  auto summary = read_tray_summary(*raw);
  if (!summary) call.args.fail("summary", summary.error());
  if (auto e = check_caller(call)) return std::unexpected(*e);
  if (auto failure = shell::on_main_wait([&] { return apply_tray_summary(call.host, *summary); }))
    return std::unexpected(*failure);
  return nullptr;
}

// Runs as a task: the notification server is waited for off the main loop, with a limit.
CommandResult cmd_notify(CommandCall& call) {
  std::string title = call.args.text("title");
  std::string body = call.args.text("body");
  std::optional<std::string> target = call.args.opt_text("target");
  if (auto e = check_caller(call)) return std::unexpected(*e);
  if (auto failure = shell::show_notification(call.host.context.product_name, take_printable(title, 80),
                                              take_printable(body, 240), kNotifyLimit))
    return std::unexpected(error_from_message(*failure));
  if (target && validate_route(*target)) {
    if (auto held = pending_route().lock()) **held = PendingRoute{*target, std::chrono::steady_clock::now()};
  }
  return nullptr;
}

}  // namespace tw
