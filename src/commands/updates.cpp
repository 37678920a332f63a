/*
 * Wires the update commands and the automatic update task to the application. The channel is a
 * copy taken under the workspace lock, sidecar stops go through take_and_stop_sidecar, and window
 * work runs on the main loop through on_main_wait. The manual install hands its body callbacks for
 * confirming in the main window, reporting progress to every window and restarting. The automatic
 * task gets similar callbacks and runs on a detached thread of its own.
 */
#include "commands/updates.h"

#include "app/channel_flag.h"
#include "app/logs.h"
#include "app/run.h"
#include "app/state.h"
#include "commands/guard.h"
#include "core/child_process.h"
#include "shell/runtime.h"
#include "shell/windows.h"
#include "updates/auto_task.h"
#include "updates/install.h"

#include <thread>

namespace tw {

namespace {

// Copied so the lock is released before the caller uses the channel.
std::expected<std::string, CommandError> copy_channel(AppState& state) {
  auto held = lock_workspace(state.workspace);
  if (!held) return std::unexpected(held.error());
  return (*held)->settings.channel;
}

std::expected<std::filesystem::path, std::string> program_folder() {
  auto exe = current_executable();
  if (!exe) return std::unexpected(exe.error());
  return exe->parent_path();
}

// Visible and focused; a missing window counts as not in use.
bool main_window_in_use(shell::Windows& windows) {
  // The GTK calls run on the main loop, and this thread waits for their answer.
  return shell::on_main_wait([&windows] {
    shell::Window* main = windows.find("main");
    return main && main->window && gtk_widget_get_visible(GTK_WIDGET(main->window)) &&
           gtk_window_is_active(main->window);
  });
}

}  // namespace

CommandResult cmd_update_check(CommandCall& call) {
  if (auto e = check_caller(call)) return std::unexpected(*e);
  auto channel = copy_channel(*call.host.state);
  if (!channel) return std::unexpected(channel.error());
  UpdateSource source = update_source(call.host.context);
  auto found = check_for_update(source, *channel);
  if (!found) return std::unexpected(found.error());
  return update_info(source.version, *channel, *found);
}

CommandResult cmd_update_install(CommandCall& call) {
  std::string version = call.args.text("version");
  if (auto e = check_caller(call)) return std::unexpected(*e);
  Host& host = call.host;
  AppState& state = *host.state;
  UpdateInstallDeps deps;
  deps.source = update_source(host.context);
  deps.channel = [&state] { return copy_channel(state); };
  deps.confirm = [&host](shell::ConfirmDialog dialog) {
    return shell::confirm_dialog(host.windows, "main", std::move(dialog));
  };
  deps.stop_sidecar = [&state] { take_and_stop_sidecar(state.sidecar); };
  // Shared so every copy of the progress callback sees the same list. The window labels are
  // fetched on the main loop at the first report and reused after that, and fetched again while
  // the list is still empty.
  auto labels = std::make_shared<std::vector<std::string>>();
  deps.progress = [&host, labels](std::uint64_t received, std::optional<std::uint64_t> total) {
    if (labels->empty()) *labels = shell::on_main_wait([&host] { return host.windows.labels(); });
    const nlohmann::ordered_json payload = {
        {"received", received}, {"total", total ? nlohmann::ordered_json(*total) : nlohmann::ordered_json(nullptr)}};
    for (const auto& label : *labels) host.bridge.emit_to(label, "update-progress", payload);
  };
  deps.program_folder = program_folder;
  deps.restart = [](const std::filesystem::path& program) { restart_app(program); };
  auto answer = update_install_body(deps, version);
  if (!answer) return std::unexpected(answer.error());
  return *answer;
}

void start_auto_update_task(Host& host) {
  AutoUpdateDeps deps;
  UpdateSource source = update_source(host.context);
  AppState& state = *host.state;
  deps.channel_switched = &channel_switched_flag();
  // A failed workspace lock reads as no channel.
  deps.channel = [&state]() -> std::optional<std::string> {
    auto channel = copy_channel(state);
    if (!channel) return std::nullopt;
    return *channel;
  };
  deps.check = [source](const std::string& channel) { return check_for_update(source, channel); };
  deps.window_in_use = [&host] { return main_window_in_use(host.windows); };
  // Shared by the install and restart callbacks: install writes the new program's path and restart
  // reads it.
  auto installed_program = std::make_shared<std::filesystem::path>();
  deps.install = [source, &state, installed_program](const shell::FoundRelease& release)
      -> std::expected<void, std::string> {
    // Held past a success until the restart, so no other install starts in between.
    std::unique_lock one_at_a_time(update_install_lock());
    auto folder = program_folder();
    take_and_stop_sidecar(state.sidecar);
    if (!folder) return std::unexpected(folder.error());
    // On failure the unique_lock still owns the mutex and unlocks it on return.
    if (auto done = fetch_verify_install(release, source, *folder, nullptr); !done) return done;
    *installed_program = *folder / "tidewarden-desktop";
    // release() gives up ownership without unlocking, so the mutex stays locked after this
    // callback returns.
    one_at_a_time.release();
    return {};
  };
  deps.restart = [installed_program] { restart_app(*installed_program); };
  deps.log = [](std::string_view level, const std::string& message) { log_host(level, message); };
  deps.running_version = source.version;
  deps.update_host = source.host;
  // The task sleeps most of its life: a thread of its own keeps it off the pools.
  std::thread([deps = std::move(deps)]() mutable { AutoUpdateTask(std::move(deps)).run(); }).detach();
}

}  // namespace tw
