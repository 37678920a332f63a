/*
 * Handles the main window's app folder commands, with folders picked through a folder dialog.
 * Adding and locating need a tidewarden.config.ts already in the folder. Init and fastlane import
 * need none and let the sidecar write one through run_folder_write: a dry run, the user's
 * confirmation, then the same request signed with a confirm token, after which the folder is added
 * to the workspace. The bodies change the workspace through change_workspace, drop cached reads
 * once a removal is saved, and sync the registry at state.registry_path.
 */
#include "commands/app_folders.h"

#include "accounts/app_folders.h"
#include "accounts/reconcile.h"
#include "accounts/registry.h"
#include "accounts/reveal.h"
#include "app/logs.h"
#include "app/state.h"
#include "commands/ask_confirm.h"
#include "commands/guard.h"
#include "sidecar/confirm.h"
#include "sidecar/confirmed_write.h"
#include "core/text.h"
#include "core/utf8.h"
#include "shell/dialogs.h"
#include "shell/file_manager.h"
#include "shell/opener.h"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <functional>

namespace tw {

namespace {

using nlohmann::ordered_json;

constexpr const char* kAddTitle = "Add an app folder (with tidewarden.config.ts)";
constexpr const char* kInitTitle = "Choose the app's folder (tidewarden files go into it)";
constexpr const char* kLocateTitle = "Locate the app folder (with tidewarden.config.ts)";

CommandError no_config_error(const std::filesystem::path& folder) {
  return error_from_message("no tidewarden.config.ts in " + lossy_utf8(folder.string()));
}

// A cancelled dialog gives an empty optional, and every caller answers it with null.
std::expected<std::optional<std::filesystem::path>, CommandError> pick_folder(CommandCall& call,
                                                                              const std::string& title) {
  auto picked = shell::folder_dialog(call.host.windows, call.window, shell::FolderDialog{title, std::nullopt});
  if (!picked) return std::unexpected(error_from_message(picked.error()));
  return std::move(*picked);
}

// The tool's answer counts only with `ok` exactly true; its output is any text it gave.
bool answer_ok(const nlohmann::json& answer) {
  // {"ok":true} counts; {"ok":"true"}, {"ok":1} and an answer that is not an object do not.
  return answer.is_object() && answer.contains("ok") && answer["ok"].is_boolean() && answer["ok"].get<bool>();
}
// Missing or non-string output gives empty text, so a refusal then shows only its prefix.
std::string answer_output(const nlohmann::json& answer) {
  if (!answer.is_object()) return {};
  auto it = answer.find("output");
  return it != answer.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A change the tool makes in a folder that is not an app folder yet: dry run, the host's
// confirmation, the same request with a confirm token, then the folder is added.
struct FolderWrite {
  // The sidecar method used for both the dry run and the apply.
  std::string method;
  nlohmann::json args;
  std::string dry_run_failed;  // prefix of the refusal of the dry run
  std::string apply_failed;    // prefix of the refusal of the apply
  // When set, refusal messages also go through tilde_home; the confirmation message always does.
  bool tilde_failures = false;
  // Builds the confirmation text from the folder and the trimmed dry-run output.
  std::function<std::string(const std::string& folder, const std::string& output)> message;
  std::string title;
  // When set, the folder must hold a project config after the apply, or the call fails.
  bool must_leave_config = false;
};

CommandResult run_folder_write(CommandCall& call, const std::filesystem::path& folder, const FolderWrite& write) {
  AppState& s = *call.host.state;
  const std::string text = lossy_utf8(folder.string());
  auto sidecar = ensure_sidecar(s.sidecar);
  if (!sidecar) return std::unexpected(sidecar.error());
  // A refusal joins the prefix with the trimmed output of the tool's answer.
  auto refusal = [&](const std::string& prefix, const nlohmann::json& answer) {
    std::string message = prefix + trim_dry_run_output(answer_output(answer));
    return error_from_message(write.tilde_failures ? tilde_home(message, s.home) : message);
  };
  const nlohmann::json dry = {{"project", text}, {"args", write.args}, {"dryRun", true}};
  auto planned = sidecar_request(**sidecar, write.method, dry);
  if (!planned) return std::unexpected(planned.error());
  if (!answer_ok(*planned)) return std::unexpected(refusal(write.dry_run_failed, *planned));
  // The dialog shows what the dry run reported, passed through tilde_home with the home folder.
  const std::string message = tilde_home(write.message(text, trim_dry_run_output(answer_output(*planned))), s.home);
  auto confirmed = ask_confirm(call, message, write.title, "Apply");
  if (!confirmed) return std::unexpected(error_from_message(confirmed.error()));
  // Declining answers null and sends no apply request.
  if (!*confirmed) return ordered_json(nullptr);
  const nlohmann::json signed_object = {{"project", text}, {"args", write.args}};
  // The token signs the method and exactly the project and args of the dry run. dryRun and
  // confirmToken are added to a copy afterwards, so they are not part of what is signed.
  auto token = make_confirm_token((*sidecar)->secret(), write.method, signed_object);
  if (!token) return std::unexpected(error_from_message(token.error()));
  nlohmann::json apply = signed_object;
  apply["dryRun"] = false;
  apply["confirmToken"] = *token;
  auto done = sidecar_request(**sidecar, write.method, apply);
  if (!done) return std::unexpected(done.error());
  if (!answer_ok(*done)) return std::unexpected(refusal(write.apply_failed, *done));
  // Checked only when asked for: the fastlane import sets it, init does not.
  if (write.must_leave_config && !has_project_config(folder))
    return std::unexpected(error_from_message("the import wrote no tidewarden config"));
  auto project = add_app_folder(s, folder);
  if (!project) return std::unexpected(project.error());
  return write_project_json(*project);
}

}  // namespace

CommandResult projects_list_body(AppState& state) {
  // The workspace is reconciled before it is locked and listed, and a reconcile failure fails the
  // list.
  if (auto reconciled = reconcile_workspace(state); !reconciled)
    return std::unexpected(error_from_message(reconciled.error()));
  auto held = lock_workspace(state.workspace);
  if (!held) return std::unexpected(held.error());
  ordered_json list = ordered_json::array();
  // Each entry carries the folder's CLI pin as read_cli_pin finds it at list time.
  for (const Project& project : (*held)->projects) list.push_back(write_project_view(project, read_cli_pin(project)));
  return list;
}

CommandResult project_remove_body(AppState& state, const std::string& id) {
  std::vector<std::string> removed;
  // Collects the paths of every record with this id before erasing them, so sync_registry_projects
  // can be told which folders left.
  auto held = change_workspace(state.workspace, state.data_dir, [&](Workspace& ws) -> ChangeOutcome {
    for (const Project& p : ws.projects)
      if (p.id == id) removed.push_back(p.path);
    std::erase_if(ws.projects, [&](const Project& p) { return p.id == id; });
    std::erase_if(ws.overrides.links, [&](const Link& l) { return l.project == id; });
    // Overrides keyed "project:<id>", such as the ignore entry and studio assignments, go with the
    // project, as do its links.
    const std::string key = "project:" + id;
    std::erase(ws.overrides.ignored, key);
    std::erase_if(ws.overrides.app_studio, [&](const AppStudio& a) { return a.key == key; });
    return {};
  });
  if (!held) return std::unexpected(held.error());
  // Only once the removal is saved: a failed one keeps the folder's saved reads.
  (void)drop_project_reads(*state.cache, id);
  sync_registry_projects(state.registry_path, **held, removed);
  return ordered_json(nullptr);
}

CommandResult project_set_accounts_body(AppState& state, const std::string& id,
                                        const std::optional<std::string>& play,
                                        const std::optional<std::string>& apple) {
  ordered_json view;
  auto saved = change_workspace(state.workspace, state.data_dir, [&](Workspace& ws) -> ChangeOutcome {
    // An account id counts only if an account with that id also has the expected kind. An Apple
    // account's id given as play is refused with "not a Google Play account".
    auto is_kind = [&](const std::string& account, AccountKind kind) {
      return std::any_of(ws.accounts.begin(), ws.accounts.end(),
                         [&](const Account& a) { return a.id == account && a.kind == kind; });
    };
    // Accounts are checked before the project is looked up, and a missing play or apple argument
    // clears that link.
    if (play && !is_kind(*play, AccountKind::play))
      return std::unexpected(error_from_message("not a Google Play account"));
    if (apple && !is_kind(*apple, AccountKind::apple))
      return std::unexpected(error_from_message("not an App Store Connect account"));
    auto project = std::find_if(ws.projects.begin(), ws.projects.end(), [&](const Project& p) { return p.id == id; });
    if (project == ws.projects.end()) return std::unexpected(error_from_message("unknown project"));
    project->play_account = play;
    project->apple_account = apple;
    view = write_project_json(*project);
    return {};
  });
  if (!saved) return std::unexpected(saved.error());
  return view;
}

CommandResult project_locate_apply(AppState& state, const std::string& id, const std::string& folder,
                                   const std::optional<std::string>& inspected_name) {
  ordered_json view;
  auto held = change_workspace(state.workspace, state.data_dir, [&](Workspace& ws) -> ChangeOutcome {
    // Another record already at this folder refuses the move, but the same record may be located
    // to its own folder again.
    if (std::any_of(ws.projects.begin(), ws.projects.end(),
                    [&](const Project& p) { return p.id != id && p.path == folder; }))
      return std::unexpected(error_from_message(kAlreadyListed));
    auto project = std::find_if(ws.projects.begin(), ws.projects.end(), [&](const Project& p) { return p.id == id; });
    if (project == ws.projects.end()) return std::unexpected(error_from_message("unknown project"));
    project->path = folder;
    // The name changes only when the inspection gave a non-blank one; otherwise the old name
    // stays.
    if (inspected_name) {
      if (!trim_white_space(*inspected_name).empty()) project->name = *inspected_name;
    }
    view = write_project_view(*project, read_cli_pin(*project));
    return {};
  });
  if (!held) return std::unexpected(held.error());
  // The registry is synced with the changed workspace and an empty list of removed paths.
  sync_registry_projects(state.registry_path, **held, {});
  log_host("info", "app folder located: " + folder);
  return view;
}

CommandResult cmd_project_add(CommandCall& call) {
  if (auto e = check_caller(call)) return std::unexpected(*e);
  auto picked = pick_folder(call, kAddTitle);
  if (!picked) return std::unexpected(picked.error());
  if (!*picked) return ordered_json(nullptr);
  // The picked folder must already have a project config; otherwise the error names the folder.
  if (!has_project_config(**picked)) return std::unexpected(no_config_error(**picked));
  auto project = add_app_folder(*call.host.state, **picked);
  if (!project) return std::unexpected(project.error());
  return write_project_json(*project);
}

CommandResult cmd_project_init(CommandCall& call) {
  const std::string profile = call.args.text("profile");
  if (auto e = check_caller(call)) return std::unexpected(*e);
  // The profile is checked before the dialog opens, so a bad one never shows a dialog.
  if (!is_init_profile(profile)) return std::unexpected(error_from_message(kBadInitProfile));
  auto picked = pick_folder(call, kInitTitle);
  if (!picked) return std::unexpected(picked.error());
  if (!*picked) return ordered_json(nullptr);
  // A folder that already has a config is refused.
  if (has_project_config(**picked)) return std::unexpected(error_from_message(kAlreadyConfigured));
  FolderWrite write;
  write.method = "project.init";
  write.args = {{"profile", profile}};
  write.dry_run_failed = "init dry run failed: ";
  write.apply_failed = "init failed: ";
  write.title = "Apply: Start an app folder";
  // Captures profile by reference; profile outlives the run_folder_write call below.
  write.message = [&profile](const std::string& folder, const std::string& output) {
    return "Start an app folder \u00b7 " + profile + " profile\n\n" + folder +
           "\n\nCopies the tidewarden templates into this folder; existing files are kept. Every answer in them is a "
           "starting point to edit.\n\n" +
           output;
  };
  return run_folder_write(call, **picked, write);
}

CommandResult cmd_project_import_fastlane(CommandCall& call) {
  const auto profile = call.args.opt_text("profile");
  if (auto e = check_caller(call)) return std::unexpected(*e);
  if (profile && !is_init_profile(*profile)) return std::unexpected(error_from_message(kBadInitProfile));
  auto picked = pick_folder(call, "Choose the app folder that has the fastlane folder");
  if (!picked) return std::unexpected(picked.error());
  if (!*picked) return ordered_json(nullptr);
  if (has_project_config(**picked)) return std::unexpected(error_from_message(kAlreadyConfigured));
  FolderWrite write;
  write.method = "import.fastlane";
  // Without a profile the args are an empty object rather than null.
  write.args = nlohmann::json::object();
  if (profile) write.args["profile"] = *profile;
  write.dry_run_failed = "fastlane import: ";
  write.apply_failed = "fastlane import failed: ";
  write.tilde_failures = true;
  write.must_leave_config = true;
  write.title = "Apply: Import from fastlane";
  write.message = [](const std::string& folder, const std::string& output) {
    return "Import from fastlane\n\n" + folder +
           "\n\nReads the fastlane folder (Appfile, deliver and supply metadata, screenshots) and writes "
           "tidewarden.config.ts, the listing files and screenshot frames next to it. fastlane stays untouched and no "
           "existing file is overwritten. Keys, team ids and the App Review contact are only named, never copied."
           "\n\nDry run:\n" +
           output;
  };
  return run_folder_write(call, **picked, write);
}

CommandResult cmd_project_locate(CommandCall& call) {
  const std::string id = call.args.text("id");
  if (auto e = check_caller(call)) return std::unexpected(*e);
  AppState& s = *call.host.state;
  {
    auto held = lock_workspace(s.workspace);
    if (!held) return std::unexpected(held.error());
    if (std::none_of((*held)->projects.begin(), (*held)->projects.end(), [&](const Project& p) { return p.id == id; }))
      return std::unexpected(error_from_message("unknown project"));
  }
  auto picked = pick_folder(call, kLocateTitle);
  if (!picked) return std::unexpected(picked.error());
  if (!*picked) return ordered_json(nullptr);
  if (!has_project_config(**picked)) return std::unexpected(no_config_error(**picked));
  const std::string folder = lossy_utf8((*picked)->string());
  // The name is a nicety: the folder moves even when the sidecar cannot tell it.
  std::optional<std::string> name;
  // A sidecar that fails to start, a failed request or a non-string name all leave the name unset.
  if (auto sidecar = ensure_sidecar(s.sidecar)) {
    if (auto answer = sidecar_request(**sidecar, "project.inspect", nlohmann::json{{"project", folder}});
        answer && answer->is_object()) {
      auto it = answer->find("name");
      if (it != answer->end() && it->is_string()) name = it->get<std::string>();
    }
  }
  // project_locate_apply looks the record up again inside its change, since the record may have
  // gone while the dialog was open.
  return project_locate_apply(s, id, folder, name);
}

CommandResult cmd_projects_list(CommandCall& call) {
  if (auto e = check_caller(call)) return std::unexpected(*e);
  return projects_list_body(*call.host.state);
}

CommandResult cmd_project_remove(CommandCall& call) {
  const std::string id = call.args.text("id");
  if (auto e = check_caller(call)) return std::unexpected(*e);
  return project_remove_body(*call.host.state, id);
}

CommandResult cmd_project_set_accounts(CommandCall& call) {
  const std::string id = call.args.text("id");
  const auto play = call.args.opt_text("play");
  const auto apple = call.args.opt_text("apple");
  if (auto e = check_caller(call)) return std::unexpected(*e);
  return project_set_accounts_body(*call.host.state, id, play, apple);
}

CommandResult cmd_project_reveal(CommandCall& call) {
  const std::string project_id = call.args.text("projectId");
  const auto rel = call.args.opt_text("rel");
  const bool open = call.args.flag("open");
  if (auto e = check_caller(call)) return std::unexpected(*e);
  AppState& s = *call.host.state;
  std::string path;
  {
    // The folder path is copied out so the lock is released before the file manager or opener is
    // called.
    auto held = lock_workspace(s.workspace);
    if (!held) return std::unexpected(held.error());
    auto it = std::find_if((*held)->projects.begin(), (*held)->projects.end(),
                           [&](const Project& p) { return p.id == project_id; });
    if (it == (*held)->projects.end()) return std::unexpected(error_from_message("unknown project"));
    path = it->path;
  }
  RevealActions actions{
      [](const std::filesystem::path& item) {
        return shell::reveal_item_or_open_folder(item, item.parent_path());
      },
      [](const std::filesystem::path& item) -> std::optional<std::string> {
        // Open action: turns the path into a file URI for open_uri. A conversion failure is
        // returned as text, with GLib's message when it gave one, and both the GError and the URI
        // are freed.
        GError* error = nullptr;
        gchar* uri = g_filename_to_uri(item.c_str(), nullptr, &error);
        if (!uri) {
          std::string text = error ? error->message : "not a file path";
          if (error) g_error_free(error);
          return text;
        }
        auto failure = shell::open_uri(uri);
        g_free(uri);
        return failure;
      },
  };
  // rel and open are passed to reveal_in_folder along with the two actions; its error text becomes
  // the command error, and success answers null.
  if (auto done = reveal_in_folder(path, rel, open, actions); !done)
    return std::unexpected(error_from_message(done.error()));
  return ordered_json(nullptr);
}

}  // namespace tw
