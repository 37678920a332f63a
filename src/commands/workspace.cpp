/*
 * Commands on the whole workspace: reading it, setting settings or overrides, revealing the data
 * folder and resetting the saved state. Each command reads its arguments, passes the caller check
 * and calls a body that takes the guarded workspace and the data folder. Reads copy fields under
 * the lock and build JSON after it is released. Writes check their input before locking, change
 * the workspace through change_workspace, and only then touch the reads cache, the channel flag or
 * the registry mirror.
 */
#include "commands/workspace.h"

#include "commands/guard.h"
#include "accounts/ignored.h"
#include "app/state.h"
#include "app/channel_flag.h"
#include "app/entry.h"
#include "app/logs.h"
#include "shell/dialogs.h"
#include "shell/file_manager.h"
#include "core/timefmt.h"
#include "sidecar/confirmed_write.h"
#include "workspace/checks.h"
#include "workspace/json.h"
#include "workspace/reset.h"

#include <system_error>
#include <vector>

namespace tw {

namespace {

using nlohmann::ordered_json;

// A record argument decoded by the workspace's own decoder; its failure refuses the call in
// the argument frame, like any other undecodable argument.
template <class Decode>
auto decode_record(const Args& args, const char* key, Decode decode) {
  const auto& raw = args.raw();
  // Both a non-object argument set and a missing key take this path.
  if (!raw.is_object() || !raw.contains(key)) args.value(key);  // refuses: missing required key
  auto decoded = decode(raw.at(key));
  // The decoder's own message becomes the refusal for this key.
  if (!decoded) args.fail(key, decoded.error());
  return std::move(*decoded);
}

// Built once on first use and reused for every reset.
const shell::ConfirmDialog& state_reset_dialog() {
  static const shell::ConfirmDialog dialog{
      "Reset saved state?",
      "tidewarden forgets its studios, pairing and settings, and starts again from the machine's accounts "
      "and app folders.\n\n"
      "Nothing is deleted: the saved state is kept as a backup file in the app data folder, store keys stay "
      "in ~/.tidewarden/credentials, and your app folders are not touched.",
      "Reset and keep a backup",
      "Cancel",
      shell::MessageKind::warning,
  };
  return dialog;
}

}  // namespace

// The three fields are copied inside the block so the lock is dropped before any JSON is built.
CommandResult workspace_get_body(Guarded<Workspace>& workspace) {
  std::vector<Studio> studios;
  Overrides overrides;
  Settings settings;
  {
    auto held = lock_workspace(workspace);
    if (!held) return std::unexpected(held.error());
    studios = (*held)->studios;
    overrides = (*held)->overrides;
    settings = (*held)->settings;
  }
  ordered_json list = ordered_json::array();
  for (const Studio& studio : studios) list.push_back(studio_to_json(studio));
  ordered_json out = ordered_json::object();
  out["studios"] = std::move(list);
  out["overrides"] = overrides_to_json(overrides);
  out["settings"] = settings_to_json(settings);
  return out;
}

CommandResult settings_set_body(Guarded<Workspace>& workspace, const std::filesystem::path& data_dir,
                                ReadsCache& cache, std::atomic<bool>& channel_switched,
                                const Settings& settings) {
  // A refused settings record never takes the lock or reaches the disk.
  if (auto failure = check_settings(settings)) return std::unexpected(error_from_message(*failure));
  bool switched = false;
  {
    auto saved = change_workspace(workspace, data_dir, [&](Workspace& ws) -> ChangeOutcome {
      // Compared before the overwrite: saving channel beta over stable sets switched, but saving
      // stable over stable does not.
      switched = ws.settings.channel != settings.channel;
      ws.settings = settings;
      return {};
    });
    if (!saved) return std::unexpected(saved.error());
  }
  // Only a saved channel counts as switched: one refused by the disk was never chosen.
  if (switched) channel_switched.store(true);
  // Outside the workspace lock: the reads cache has a lock of its own.
  prune_saved_reads(cache, settings.cache.keep_days);
  return settings_to_json(settings);
}

CommandResult overrides_set_body(Guarded<Workspace>& workspace, const std::filesystem::path& data_dir,
                                 const Overrides& overrides, const IgnoredMirror& mirror) {
  if (auto failure = check_overrides(overrides)) return std::unexpected(error_from_message(*failure));
  // The success value keeps the workspace locked, and **held below reads the workspace as just
  // saved.
  auto held = change_workspace(workspace, data_dir, [&](Workspace& ws) -> ChangeOutcome {
    ws.overrides = overrides;
    return {};
  });
  if (!held) return std::unexpected(held.error());
  // Under the lock still, so that mirrors of two changes never interleave.
  if (mirror) {
    if (auto mirrored = mirror(**held); !mirrored) {
      // A mirror failure is only logged, and the call still answers success because the overrides
      // are already saved.
      log_host("warn", "ignored apps not written to the app list: " + mirrored.error());
    }
  }
  return overrides_to_json(overrides);
}

std::string with_home_as_tilde(std::string text, const std::optional<std::filesystem::path>& home) {
  return tilde_home(std::move(text), home);
}

CommandResult state_reset_body(Guarded<Workspace>& workspace, const std::filesystem::path& data_dir,
                               const std::optional<std::filesystem::path>& home) {
  auto held = lock_workspace(workspace);
  if (!held) return std::unexpected(held.error());
  // backup holds an empty optional when reset_saved_state made no backup, and the answer is then
  // empty text.
  auto backup = reset_saved_state(**held, data_dir, compact_timestamp());
  if (!backup) return std::unexpected(error_from_message(backup.error()));
  // The path text is made UTF-8 with lossy_utf8 before the home folder is shortened to ~.
  const std::string answer = *backup ? with_home_as_tilde(lossy_utf8(backup->value().string()), home) : "";
  // Logged at warn level on every successful reset, with or without a backup.
  log_host("warn", "saved state reset from the error screen; backup: " + answer);
  return ordered_json(answer);
}

CommandResult cmd_workspace_get(CommandCall& call) {
  if (auto e = check_caller(call)) return std::unexpected(*e);
  AppState& s = *call.host.state;
  return workspace_get_body(s.workspace);
}

CommandResult cmd_settings_set(CommandCall& call) {
  const Settings settings =
      decode_record(call.args, "settings", [](const nlohmann::json& v) { return decode_settings(v); });
  if (auto e = check_caller(call)) return std::unexpected(*e);
  AppState& s = *call.host.state;
  return settings_set_body(s.workspace, s.data_dir, *s.cache, channel_switched_flag(), settings);
}

CommandResult cmd_overrides_set(CommandCall& call) {
  const Overrides overrides =
      decode_record(call.args, "overrides", [](const nlohmann::json& v) { return decode_overrides(v); });
  if (auto e = check_caller(call)) return std::unexpected(*e);
  AppState& s = *call.host.state;
  // The mirror writes the saved workspace's ignore list to the registry path held in the state.
  return overrides_set_body(s.workspace, s.data_dir, overrides, [&s](const Workspace& ws) {
    return write_ignored_to_registry(ws, s.registry_path);
  });
}

CommandResult cmd_data_reveal(CommandCall& call) {
  if (auto e = check_caller(call)) return std::unexpected(*e);
  AppState& s = *call.host.state;
  const std::filesystem::path& data_dir = s.data_dir;
  std::error_code ignored;
  // A folder that cannot be created is not an error here; the reveal below reports any failure.
  std::filesystem::create_directories(data_dir, ignored);
  std::optional<std::filesystem::path> item;
  std::error_code unresolved;
  // canonical fails when the state file does not exist yet. item then stays empty and only the
  // folder is passed.
  auto resolved = std::filesystem::canonical(data_dir / kStateFileName, unresolved);
  if (!unresolved) item = std::move(resolved);
  if (auto failure = shell::reveal_item_or_open_folder(item, data_dir))
    return std::unexpected(error_from_message(*failure));
  return ordered_json(nullptr);
}

CommandResult cmd_state_reset(CommandCall& call) {
  if (auto e = check_caller(call)) return std::unexpected(*e);
  AppState& s = *call.host.state;
  // No lock while the dialog is open: the user may go on working meanwhile.
  auto confirmed = shell::confirm_dialog(call.host.windows, call.window, state_reset_dialog());
  if (!confirmed) return std::unexpected(error_from_message(confirmed.error()));
  // A declined dialog answers null and leaves the state untouched.
  if (!*confirmed) return ordered_json(nullptr);
  return state_reset_body(s.workspace, s.data_dir, s.home);
}

}  // namespace tw
