#include "commands/app_folders.h"

#include "accounts/app_folders.h"
#include "accounts/reconcile.h"
#include "accounts/registry.h"
#include "accounts/reveal.h"
#include "app/logs.h"
#include "app/state.h"
#include "commands/guard.h"
#include "core/utf8.h"
#include "shell/dialogs.h"
#include "shell/file_manager.h"
#include "shell/opener.h"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>

namespace tw {

namespace {

using nlohmann::ordered_json;

constexpr const char* kAddTitle = "Add an app folder (with tidewarden.config.ts)";
constexpr const char* kInitTitle = "Choose the app's folder (tidewarden files go into it)";
constexpr const char* kLocateTitle = "Locate the app folder (with tidewarden.config.ts)";

CommandError no_config_error(const std::filesystem::path& folder) {
  return error_from_message("no tidewarden.config.ts in " + lossy_utf8(folder.string()));
}

std::expected<std::optional<std::filesystem::path>, CommandError> pick_folder(CommandCall& call,
                                                                              const std::string& title) {
  auto picked = shell::folder_dialog(call.host.windows, call.window, shell::FolderDialog{title, std::nullopt});
  if (!picked) return std::unexpected(error_from_message(picked.error()));
  return std::move(*picked);
}

}  // namespace

CommandResult projects_list_body(AppState& state) {
  if (auto reconciled = reconcile_workspace(state); !reconciled)
    return std::unexpected(error_from_message(reconciled.error()));
  auto held = lock_workspace(state.workspace);
  if (!held) return std::unexpected(held.error());
  ordered_json list = ordered_json::array();
  for (const Project& project : (*held)->projects) list.push_back(write_project_view(project, read_cli_pin(project)));
  return list;
}

CommandResult project_remove_body(AppState& state, const std::string& id) {
  auto held = lock_workspace(state.workspace);
  if (!held) return std::unexpected(held.error());
  Workspace& ws = **held;
  std::vector<std::string> removed;
  for (const Project& p : ws.projects)
    if (p.id == id) removed.push_back(p.path);
  std::erase_if(ws.projects, [&](const Project& p) { return p.id == id; });
  std::erase_if(ws.overrides.links, [&](const Link& l) { return l.project == id; });
  const std::string key = "project:" + id;
  std::erase(ws.overrides.ignored, key);
  std::erase_if(ws.overrides.app_studio, [&](const AppStudio& a) { return a.key == key; });
  (void)drop_project_reads(*state.cache, id);
  if (auto saved = save_workspace(state.data_dir, ws); !saved)
    return std::unexpected(error_from_message(saved.error()));
  sync_registry_projects(state.registry_path, ws, removed);
  return ordered_json(nullptr);
}

CommandResult project_set_accounts_body(AppState& state, const std::string& id,
                                        const std::optional<std::string>& play,
                                        const std::optional<std::string>& apple) {
  auto held = lock_workspace(state.workspace);
  if (!held) return std::unexpected(held.error());
  Workspace& ws = **held;
  auto is_kind = [&](const std::string& account, AccountKind kind) {
    return std::any_of(ws.accounts.begin(), ws.accounts.end(),
                       [&](const Account& a) { return a.id == account && a.kind == kind; });
  };
  if (play && !is_kind(*play, AccountKind::play))
    return std::unexpected(error_from_message("not a Google Play account"));
  if (apple && !is_kind(*apple, AccountKind::apple))
    return std::unexpected(error_from_message("not an App Store Connect account"));
  auto project = std::find_if(ws.projects.begin(), ws.projects.end(), [&](const Project& p) { return p.id == id; });
  if (project == ws.projects.end()) return std::unexpected(error_from_message("unknown project"));
  project->play_account = play;
  project->apple_account = apple;
  ordered_json view = write_project_json(*project);
  if (auto saved = save_workspace(state.data_dir, ws); !saved)
    return std::unexpected(error_from_message(saved.error()));
  return view;
}

CommandResult project_locate_apply(AppState& state, const std::string& id, const std::string& folder,
                                   const std::optional<std::string>& inspected_name) {
  auto held = lock_workspace(state.workspace);
  if (!held) return std::unexpected(held.error());
  Workspace& ws = **held;
  if (std::any_of(ws.projects.begin(), ws.projects.end(),
                  [&](const Project& p) { return p.id != id && p.path == folder; }))
    return std::unexpected(error_from_message(kAlreadyListed));
  auto project = std::find_if(ws.projects.begin(), ws.projects.end(), [&](const Project& p) { return p.id == id; });
  if (project == ws.projects.end()) return std::unexpected(error_from_message("unknown project"));
  project->path = folder;
  if (inspected_name) {
    const std::string& name = *inspected_name;
    bool blank = std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isspace(c); });
    if (!blank) project->name = name;
  }
  ordered_json view = write_project_view(*project, read_cli_pin(*project));
  if (auto saved = save_workspace(state.data_dir, ws); !saved)
    return std::unexpected(error_from_message(saved.error()));
  sync_registry_projects(state.registry_path, ws, {});
  log_host("info", "app folder located: " + folder);
  return view;
}

CommandResult cmd_project_add(CommandCall& call) {
  if (auto e = check_caller(call)) return std::unexpected(*e);
  auto picked = pick_folder(call, kAddTitle);
  if (!picked) return std::unexpected(picked.error());
  if (!*picked) return ordered_json(nullptr);
  if (!has_project_config(**picked)) return std::unexpected(no_config_error(**picked));
  auto project = add_app_folder(*call.host.state, **picked);
  if (!project) return std::unexpected(project.error());
  return write_project_json(*project);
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
  if (auto sidecar = ensure_sidecar(s.sidecar)) {
    if (auto answer = sidecar_request(**sidecar, "project.inspect", nlohmann::json{{"project", folder}});
        answer && answer->is_object()) {
      auto it = answer->find("name");
      if (it != answer->end() && it->is_string()) name = it->get<std::string>();
    }
  }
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
  if (auto done = reveal_in_folder(path, rel, open, actions); !done)
    return std::unexpected(error_from_message(done.error()));
  return ordered_json(nullptr);
}

}  // namespace tw
