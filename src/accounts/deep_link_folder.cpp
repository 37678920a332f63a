#include "accounts/deep_link_folder.h"

#include "accounts/app_folders.h"
#include "accounts/reconcile.h"
#include "app/host.h"
#include "app/logs.h"
#include "app/state.h"
#include "sidecar/confirmed_write.h"
#include "core/utf8.h"
#include "shell/bridge.h"
#include "shell/dialogs.h"
#include "shell/runtime.h"
#include "shell/windows.h"

#include <algorithm>

namespace tw {

namespace {

constexpr const char* kMainLabel = "main";

std::expected<std::string, std::string> open_or_add(Host& host, const std::string& path) {
  AppState& state = *host.state;
  const bool has_main = shell::on_main_wait([&] { return host.windows.find(kMainLabel) != nullptr; });
  if (!has_main) return std::unexpected(std::string("no main window"));
  auto folder = check_deep_link_folder(path, state.home);
  if (!folder) return std::unexpected(folder.error());
  // The registry may list the folder already; the reconcile takes it in before the lookup.
  if (auto reconciled = reconcile_workspace(state); !reconciled) return std::unexpected(reconciled.error());
  const std::string text = lossy_utf8(folder->string());
  {
    auto held = lock_workspace(state.workspace);
    if (!held) return std::unexpected(held.error().message);
    auto& projects = (*held)->projects;
    auto it = std::find_if(projects.begin(), projects.end(), [&](const Project& p) { return p.path == text; });
    if (it != projects.end()) return it->id;
  }
  shell::ConfirmDialog dialog{
      "Add an app folder",
      tilde_home(text, state.home) + "\n\nAdd this app folder to tidewarden? Nothing in the folder changes.",
      "Add folder",
  };
  auto confirmed = shell::confirm_dialog(host.windows, kMainLabel, dialog);
  if (!confirmed) return std::unexpected(confirmed.error());
  if (!*confirmed) return std::string();
  auto project = add_app_folder(state, *folder);
  if (!project) return std::unexpected(project.error().message);
  return project->id;
}

}  // namespace

std::expected<std::filesystem::path, std::string> check_deep_link_folder(
    const std::string& path, const std::optional<std::filesystem::path>& home) {
  const std::string shown = tilde_home(path, home);
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::canonical(path, ec);
  if (ec) return std::unexpected(shown + " does not exist");
  if (!std::filesystem::is_directory(canonical, ec)) return std::unexpected(shown + " is not a folder");
  if (!has_project_config(canonical)) {
    return std::unexpected(shown +
                           " has no tidewarden config.\n\nStart one with `tidewarden init` in that folder, or in "
                           "tidewarden: App folders > Start an app folder.");
  }
  return canonical;
}

void add_deep_link_folder(Host& host, std::string path) {
  auto id = open_or_add(host, path);
  if (!id) {
    shell::show_message_dialog(host.windows, kMainLabel, "tidewarden", id.error(), shell::MessageKind::info);
    return;
  }
  if (id->empty()) return;  // the user said no
  host.bridge.emit_or_keep(kMainLabel, "deep-link-folder", nlohmann::ordered_json(*id));
}

}  // namespace tw
