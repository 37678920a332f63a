/*
 * Shows a warning confirmation with a fixed Cancel label over the calling window. confirm_asker
 * wraps ask_confirm as the function a confirmed write takes.
 */
#include "commands/ask_confirm.h"

#include "commands/dispatcher.h"
#include "shell/dialogs.h"

namespace tw {

std::expected<bool, std::string> ask_confirm(CommandCall& call, const std::string& message, const std::string& title,
                                             const std::string& ok_label) {
  shell::ConfirmDialog dialog;
  dialog.title = title;
  dialog.message = message;
  dialog.ok_label = ok_label;
  dialog.cancel_label = "Cancel";
  dialog.kind = shell::MessageKind::warning;
  return shell::confirm_dialog(call.host.windows, call.window, std::move(dialog));
}

AskConfirmFn confirm_asker(CommandCall& call) {
  // The closure holds call by reference, so it must not be used after the CommandCall ends.
  return [&call](const std::string& message, const std::string& title, const std::string& ok_label) {
    return ask_confirm(call, message, title, ok_label);
  };
}

}  // namespace tw
