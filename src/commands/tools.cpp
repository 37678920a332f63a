/*
 * Tool commands: info lists the manifest's tools against the data folder. Install and uninstall
 * hand their bodies a callback for stopping the sidecar, and install also gets one for sending
 * progress to the main window.
 */
#include "commands/tools.h"

#include "app/state.h"
#include "commands/guard.h"
#include "tools/info.h"
#include "tools/install.h"

namespace tw {

CommandResult cmd_tools_info(CommandCall& call) {
  if (auto e = check_caller(call)) return std::unexpected(*e);
  auto manifest = load_tools_manifest();
  if (!manifest) return std::unexpected(error_from_message(manifest.error()));
  return tools_info_entries(*manifest, call.host.state->data_dir);
}

CommandResult cmd_tools_install(CommandCall& call) {
  std::string tool = call.args.text("tool");
  std::string job = call.args.text("job");
  if (auto e = check_caller(call)) return std::unexpected(*e);
  AppState& state = *call.host.state;
  shell::Bridge& bridge = call.host.bridge;
  // The callbacks capture the bridge and state by reference, so deps must not be kept past this
  // call.
  ToolsInstallDeps deps{state.downloads, state.data_dir,
                        [&bridge](const nlohmann::ordered_json& payload) {
                          // Each payload goes only to the window labelled main, as a tool-download
                          // event.
                          bridge.emit_to("main", "tool-download", payload);
                        },
                        [&state] { take_and_stop_sidecar(state.sidecar); }};
  auto done = tools_install_body(deps, tool, job);
  if (!done) return std::unexpected(error_from_message(done.error()));
  return *done;
}

CommandResult cmd_tools_uninstall(CommandCall& call) {
  std::string tool = call.args.text("tool");
  if (auto e = check_caller(call)) return std::unexpected(*e);
  AppState& state = *call.host.state;
  auto done = tools_uninstall_body(state.data_dir, tool, [&state] { take_and_stop_sidecar(state.sidecar); });
  if (!done) return std::unexpected(error_from_message(done.error()));
  // Success answers null.
  return nullptr;
}

}  // namespace tw
