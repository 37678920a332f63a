/*
 * Adds App Store Connect and Google Play accounts from the main window and lists the accounts. The
 * accounts code does the work and is given a function that opens a key-file dialog on the calling
 * window.
 */
#include "commands/accounts.h"

#include "accounts/add.h"
#include "app/state.h"
#include "commands/dispatcher.h"
#include "commands/guard.h"
#include "shell/dialogs.h"

namespace tw {

namespace {

// Turns a plain error text into a command error and passes success through.
CommandResult answer(std::expected<nlohmann::ordered_json, std::string> result) {
  if (!result) return std::unexpected(error_from_message(result.error()));
  return std::move(*result);
}

PickFileFn key_file_picker(CommandCall& call) {
  // Captures the call by reference, so the picker may be used only while this command is running.
  return [&call](const KeyFileDialog& dialog) {
    shell::OpenFileDialog open;
    open.title = dialog.title;
    open.filters = {shell::FileFilter{dialog.filter_name, dialog.extensions}};
    return shell::open_file_dialog(call.host.windows, call.window, std::move(open));
  };
}

}  // namespace

CommandResult cmd_account_add_apple(CommandCall& call) {
  AppleAccountRequest request;
  request.label = call.args.text("label");
  request.key_id = call.args.text("keyId");
  request.issuer_id = call.args.text("issuerId");
  request.studio = call.args.opt_text("studio");
  if (auto e = check_caller(call)) return std::unexpected(*e);
  // The picker is handed over, not called; the accounts code decides when the dialog opens.
  return answer(account_add_apple(*call.host.state, request, key_file_picker(call)));
}

CommandResult cmd_account_add_play(CommandCall& call) {
  const std::string label = call.args.text("label");
  const auto studio = call.args.opt_text("studio");
  if (auto e = check_caller(call)) return std::unexpected(*e);
  return answer(account_add_play(*call.host.state, label, studio, key_file_picker(call)));
}

CommandResult cmd_accounts_list(CommandCall& call) {
  if (auto e = check_caller(call)) return std::unexpected(*e);
  return answer(accounts_list(*call.host.state));
}

}  // namespace tw
