/*
 * Answers three main-window commands. The two file pickers share pick(), which reads projectId,
 * checks the caller, and gives pick_app_folder_file a callback that shows an open-file dialog
 * starting in the folder it is handed. Export fills an ExportRequest and gives export_save a
 * confirm callback and a save-dialog callback. answer() turns the string errors of those helpers
 * into code -1 CommandErrors.
 */
#include "commands/files.h"

#include "accounts/files.h"
#include "app/state.h"
#include "commands/ask_confirm.h"
#include "commands/dispatcher.h"
#include "commands/guard.h"
#include "shell/dialogs.h"

namespace tw {

namespace {

CommandResult answer(std::expected<nlohmann::ordered_json, std::string> result) {
  if (!result) return std::unexpected(error_from_message(result.error()));
  return std::move(*result);
}

CommandResult pick(CommandCall& call, const FolderPicker& picker) {
  const std::string project_id = call.args.text("projectId");
  if (auto e = check_caller(call)) return std::unexpected(*e);
  return answer(pick_app_folder_file(
      call.host.state->workspace, project_id, picker,
      [&call](const FolderPicker& p, const std::filesystem::path& start) {
        shell::OpenFileDialog dialog;
        dialog.title = p.title;
        dialog.filters = {shell::FileFilter{p.filter_name, p.extensions}};
        dialog.start_folder = start;
        // The dialog is opened against the calling window's label and its handle list.
        return shell::open_file_dialog(call.host.windows, call.window, std::move(dialog));
      }));
}

}  // namespace

CommandResult cmd_image_pick(CommandCall& call) { return pick(call, image_picker()); }

CommandResult cmd_price_sheet_pick(CommandCall& call) { return pick(call, price_sheet_picker()); }

CommandResult cmd_export_save(CommandCall& call) {
  ExportRequest request;
  request.name = call.args.text("name");
  request.kind = call.args.text("kind");
  request.content = call.args.text("content");
  // An absent "personal" flag counts as false.
  request.personal = call.args.opt_flag("personal").value_or(false);
  if (auto e = check_caller(call)) return std::unexpected(*e);
  ExportDialogs dialogs;
  dialogs.confirm = [&call](const std::string& message, const std::string& title, const std::string& ok) {
    return ask_confirm(call, message, title, ok);
  };
  dialogs.save = [&call](const std::string& file_name, const std::string& kind) {
    shell::SaveFileDialog dialog;
    dialog.title = "Export";
    dialog.file_name = file_name;
    // One filter is built, named after the kind and using the kind as its only extension.
    dialog.filters = {shell::FileFilter{kind, {kind}}};
    dialog.start_folder = shell::downloads_folder();
    return shell::save_file_dialog(call.host.windows, call.window, std::move(dialog));
  };
  // Exports are resolved against the program's home taken from host.state.
  return answer(export_save(request, dialogs, call.host.state->home));
}

}  // namespace tw
