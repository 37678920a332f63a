/*
 * Keeps the workspace's studio list: creating, renaming and recolouring a studio, removing it with
 * every account and app link to it, and setting or clearing its logo. Each change runs as a lambda
 * passed to change_workspace, which edits the locked workspace. The lambda copies its answer into
 * a local that is returned only when change_workspace succeeds. Setting a logo takes three steps:
 * find_studio checks the id under the lock, the file dialog and file read run with no lock, and
 * set_studio_logo looks the studio up again before storing.
 */
#include "commands/studio.h"

#include "commands/guard.h"
#include "app/state.h"
#include "core/ids.h"
#include "shell/dialogs.h"
#include "workspace/studios.h"
#include "core/timefmt.h"
#include "workspace/json.h"

#include <algorithm>

namespace tw {

namespace {

using nlohmann::ordered_json;

// Linear search by id. The pointer points into the vector, so it stops being valid once the vector
// grows or loses elements.
Studio* studio_by_id(Workspace& workspace, std::string_view id) {
  auto it = std::ranges::find(workspace.studios, id, &Studio::id);
  return it == workspace.studios.end() ? nullptr : &*it;
}

// Built once on first use and shared by every later call.
const shell::OpenFileDialog& logo_dialog() {
  static const shell::OpenFileDialog dialog{"Studio logo (PNG, JPEG or WebP)",
                                            {{"Image", {"png", "jpg", "jpeg", "webp"}}}};
  return dialog;
}

}  // namespace

CommandResult studio_save_body(Guarded<Workspace>& workspace, const std::filesystem::path& data_dir,
                               const std::optional<std::string>& id, std::string_view name,
                               std::string_view color) {
  // Name and colour are checked before any lock is taken. The checked name, not the raw argument,
  // is what gets stored.
  auto trimmed = check_studio_name(name);
  if (!trimmed) return std::unexpected(error_from_message(trimmed.error()));
  if (auto known = check_studio_color(color); !known)
    return std::unexpected(error_from_message(known.error()));

  ordered_json answer;
  auto saved = change_workspace(workspace, data_dir, [&](Workspace& ws) -> ChangeOutcome {
    Studio* studio = nullptr;
    if (!id) {
      // Only creation counts against kMaxStudios, so renaming an existing studio still works when
      // the list is full.
      if (ws.studios.size() >= kMaxStudios) return std::unexpected(error_from_message("at most 100 studios"));
      auto new_id = new_record_id();
      if (!new_id) return std::unexpected(error_from_message(new_id.error()));
      // A new studio starts with no logo and the current UTC timestamp. The pointer comes from the
      // reference emplace_back returns.
      studio = &ws.studios.emplace_back(Studio{std::move(*new_id), std::move(*trimmed), std::string(color),
                                               std::nullopt, utc_timestamp_now()});
    } else {
      studio = studio_by_id(ws, *id);
      if (!studio) return std::unexpected(error_from_message("unknown studio"));
      studio->name = std::move(*trimmed);
      studio->color = std::string(color);
    }
    // Serialised inside the lambda, while the pointer into the list is still valid.
    answer = studio_to_json(*studio);
    return {};
  });
  if (!saved) return std::unexpected(saved.error());
  return answer;
}

CommandResult studio_remove_body(Guarded<Workspace>& workspace, const std::filesystem::path& data_dir,
                                 std::string_view id) {
  // Saved also when nothing matched, so the answer always means "written".
  auto saved = change_workspace(workspace, data_dir, [&](Workspace& ws) -> ChangeOutcome {
    // Account links to the studio are cleared rather than the accounts removed, while app links
    // are dropped as whole entries.
    std::erase_if(ws.studios, [&](const Studio& s) { return s.id == id; });
    for (Account& account : ws.accounts) {
      if (account.studio == id) account.studio.reset();
    }
    std::erase_if(ws.overrides.app_studio, [&](const AppStudio& entry) { return entry.studio == id; });
    return {};
  });
  if (!saved) return std::unexpected(saved.error());
  return ordered_json(nullptr);
}

std::optional<CommandError> find_studio(Guarded<Workspace>& workspace, std::string_view id) {
  auto held = lock_workspace(workspace);
  if (!held) return held.error();
  if (!studio_by_id(**held, id)) return error_from_message("unknown studio");
  return std::nullopt;
}

CommandResult set_studio_logo(Guarded<Workspace>& workspace, const std::filesystem::path& data_dir,
                              std::string_view id, std::optional<std::string> logo) {
  ordered_json answer;
  auto saved = change_workspace(workspace, data_dir, [&](Workspace& ws) -> ChangeOutcome {
    // Looked up again: the studio may have gone while the file dialog was open.
    Studio* studio = studio_by_id(ws, id);
    if (!studio) return std::unexpected(error_from_message("unknown studio"));
    studio->logo = std::move(logo);
    answer = studio_to_json(*studio);
    return {};
  });
  if (!saved) return std::unexpected(saved.error());
  return answer;
}

CommandResult cmd_studio_save(CommandCall& call) {
  const auto id = call.args.opt_text("id");
  const auto name = call.args.text("name");
  const auto color = call.args.text("color");
  // Arguments are read before the caller check.
  if (auto e = check_caller(call)) return std::unexpected(*e);
  AppState& s = *call.host.state;
  return studio_save_body(s.workspace, s.data_dir, id, name, color);
}

CommandResult cmd_studio_remove(CommandCall& call) {
  const auto id = call.args.text("id");
  if (auto e = check_caller(call)) return std::unexpected(*e);
  AppState& s = *call.host.state;
  return studio_remove_body(s.workspace, s.data_dir, id);
}

CommandResult cmd_studio_logo(CommandCall& call) {
  const auto id = call.args.text("id");
  const bool clear = call.args.flag("clear");
  if (auto e = check_caller(call)) return std::unexpected(*e);
  AppState& s = *call.host.state;
  // An unknown id fails here, before any dialog is shown.
  if (auto missing = find_studio(s.workspace, id)) return std::unexpected(*missing);

  std::optional<std::string> logo;
  if (!clear) {
    // No lock while the dialog is open or the file is read.
    auto picked = shell::open_file_dialog(call.host.windows, call.window, logo_dialog());
    if (!picked) return std::unexpected(error_from_message(picked.error()));
    // A cancelled dialog leaves picked holding no path: the call answers null and the logo stays
    // as it was.
    if (!*picked) return ordered_json(nullptr);
    auto url = read_logo_file(**picked);
    if (!url) return std::unexpected(error_from_message(url.error()));
    logo = std::move(*url);
  }
  return set_studio_logo(s.workspace, s.data_dir, id, std::move(logo));
}

}  // namespace tw
