#include "commands/app_reset.h"

#include "accounts/profiles.h"
#include "accounts/reconcile.h"
#include "app/logs.h"
#include "app/state.h"
#include "commands/guard.h"
#include "shell/dialogs.h"

#include <algorithm>

namespace tw {

namespace {

const shell::ConfirmDialog& app_reset_dialog() {
  static const shell::ConfirmDialog dialog{
      "Reset tidewarden desktop?",
      "Forgets studios, labels, pairing, the ignore list, settings and saved store reads of this app.\n\n"
      "The store accounts in ~/.tidewarden/credentials and the app folder list in ~/.tidewarden/projects.json "
      "stay: the tidewarden CLI uses them too (remove an account in Accounts first to remove its key). "
      "Downloaded tools stay. This cannot be undone.",
      "Reset",
      "Cancel",
      shell::MessageKind::warning,
  };
  return dialog;
}

}  // namespace

CommandResult app_reset_body(AppState& state) {
  // The keychain entry is often the only copy of a key, and the accounts are to come back from
  // the profiles: each key moves into a profile instead of being deleted. The reset is the
  // user's own action, so a store that did not answer before is asked again, without the
  // workspace lock.
  state.secrets.retry();
  auto fetched = fetch_keychain_keys(state.workspace, state.secrets);
  if (!fetched) return std::unexpected(error_from_message(fetched.error()));
  {
    auto held = lock_workspace(state.workspace);
    if (!held) return std::unexpected(held.error());
    Workspace& ws = **held;
    const CredentialsLocation location = credentials_location(state);
    bool moved = false;
    for (Account& account : ws.accounts) {
      if (account.profile) continue;
      auto key = std::find_if(fetched->begin(), fetched->end(),
                              [&](const FetchedKey& k) { return k.account_id == account.id; });
      if (key == fetched->end()) continue;
      KeyMove move = move_keychain_key(account, location, state.secrets, key->secret);
      if (move.no_entry) continue;
      if (move.profile) {
        moved = true;
        log_host("info", "account moved from the keychain into a credential profile: " + account.id + " -> " +
                             *move.profile);
      }
      if (move.note) {
        // Keep what did move, so the workspace names the profiles already written.
        if (moved) (void)save_workspace(state.data_dir, ws);
        return std::unexpected(error_from_message(*move.note));
      }
    }
    Workspace fresh = default_workspace();
    fresh.keep_state_file = ws.keep_state_file;
    // The keys moved above stay recorded in memory either way: they are in profiles now.
    if (auto saved = save_workspace(state.data_dir, fresh); !saved)
      return std::unexpected(error_from_message(saved.error()));
    ws = std::move(fresh);
  }
  if (auto cleared = clear_cached_reads(*state.cache); !cleared)
    return std::unexpected(error_from_message(cleared.error()));
  if (auto reconciled = reconcile_workspace(state); !reconciled)
    return std::unexpected(error_from_message(reconciled.error()));
  return nlohmann::ordered_json(true);
}

CommandResult cmd_app_reset(CommandCall& call) {
  if (auto e = check_caller(call)) return std::unexpected(*e);
  // No lock while the dialog is open.
  auto confirmed = shell::confirm_dialog(call.host.windows, call.window, app_reset_dialog());
  if (!confirmed) return std::unexpected(error_from_message(confirmed.error()));
  if (!*confirmed) return nlohmann::ordered_json(false);
  return app_reset_body(*call.host.state);
}

}  // namespace tw
