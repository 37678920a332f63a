/*
 * Handles commands on an existing store account. Each cmd_ handler reads its arguments, checks the
 * caller with check_caller and passes the application state to a body, so the bodies run without
 * windows. Renaming goes through change_workspace, while the Play developer id lives in the
 * account's credential profile file rather than in the workspace. Removal deletes keys from the
 * keychain and the credentials folder before saving and puts them back when the save fails.
 * Account checks and store app listings go to the sidecar.
 */
#include "commands/account_edits.h"

#include "accounts/add.h"
#include "accounts/keychain.h"
#include "accounts/private_files.h"
#include "accounts/profiles.h"
#include "accounts/removal.h"
#include "accounts/store_apps.h"
#include "app/state.h"
#include "commands/guard.h"
#include "core/pretty_json.h"
#include "core/text.h"
#include "core/timefmt.h"
#include "sidecar/job_id.h"

#include <algorithm>

namespace tw {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Returns a pointer into ws.accounts, valid only while the workspace stays locked and its account
// list unchanged.
Account* account_by_id(Workspace& ws, std::string_view id) {
  auto it = std::find_if(ws.accounts.begin(), ws.accounts.end(), [&](const Account& a) { return a.id == id; });
  return it == ws.accounts.end() ? nullptr : &*it;
}

// Accepts one to 25 ASCII digits: "4711" passes, while "", "12a" and a 26-digit string are
// refused.
bool is_developer_id(std::string_view text) {
  return !text.empty() && text.size() <= 25 &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

CommandResult account_update_body(AppState& state, const std::string& id, const std::string& label,
                                  const std::optional<std::string>& studio) {
  // Label and studio are checked before the change is attempted, so a bad one leaves the workspace
  // untouched; an unknown account is found only inside the change.
  auto trimmed = check_account_label(label);
  if (!trimmed) return std::unexpected(error_from_message(trimmed.error()));
  if (auto known = check_studio_ref(state.workspace, studio); !known)
    return std::unexpected(error_from_message(known.error()));
  ordered_json view;
  auto saved = change_workspace(state.workspace, state.data_dir, [&](Workspace& ws) -> ChangeOutcome {
    Account* account = account_by_id(ws, id);
    if (!account) return std::unexpected(error_from_message("unknown account"));
    account->label = std::move(*trimmed);
    account->studio = studio;
    // The view is built inside the change and returned only if the save succeeds.
    view = account_view(*account);
    return {};
  });
  if (!saved) return std::unexpected(saved.error());
  return view;
}

CommandResult account_set_play_developer_body(AppState& state, const std::string& id,
                                              const std::optional<std::string>& developer_id) {
  // The lock is held to the end, so the profile file is read and rewritten while the workspace
  // stays locked.
  auto held = lock_workspace(state.workspace);
  if (!held) return std::unexpected(held.error());
  Account* account = account_by_id(**held, id);
  if (!account) return std::unexpected(error_from_message("unknown account"));
  if (account->kind == AccountKind::apple) return std::unexpected(error_from_message("a Play account only"));
  if (!account->profile) return std::unexpected(error_from_message("this account has no credential profile yet"));
  // A missing id, or one that is blank after trimming white space, removes PLAY_DEVELOPER_ID from
  // the profile; a non-blank one must be 1–25 digits.
  std::optional<std::string> value;
  if (developer_id) {
    std::string_view trimmed = trim_white_space(*developer_id);
    if (!trimmed.empty()) value = std::string(trimmed);
  }
  const CredentialsLocation location = credentials_location(state);
  auto profile = read_profile_json(location, *account->profile);
  if (!profile) return std::unexpected(error_from_message(profile.error()));
  if (value) {
    if (!is_developer_id(*value)) return std::unexpected(error_from_message(kDeveloperIdMessage));
    (*profile)["PLAY_DEVELOPER_ID"] = *value;
  } else {
    profile->erase("PLAY_DEVELOPER_ID");
  }
  const std::filesystem::path file = location.dir / (*account->profile + ".json");
  if (auto written = write_file_atomic(file, write_json_pretty(*profile) + "\n"); !written)
    return std::unexpected(error_from_message(written.error()));
  // The reply copies the account and rereads the id from the file just written, so it shows what
  // was saved without changing the workspace's own record.
  Account shown = *account;
  shown.developer_id = read_play_developer_id(location, *account->profile);
  return account_view(shown);
}

CommandResult account_remove_body(AppState& state, const std::string& id, const std::string& stamp) {
  // Accounts without a credential profile keep their key in the keychain.
  bool in_keychain = false;
  {
    auto held = lock_workspace(state.workspace);
    if (!held) return std::unexpected(held.error());
    const Account* account = account_by_id(**held, id);
    if (!account) return std::unexpected(error_from_message("unknown account"));
    in_keychain = !account->profile;
  }
  // A key still in the keychain is deleted before the account leaves the workspace, and put
  // back when that cannot be saved: the key is read first for that.
  std::optional<Secret> keychain_key;
  if (in_keychain) {
    // Without the workspace lock: the store may take its time limit to answer. Removing is the
    // user's own action, so a store that did not answer before is asked again.
    state.secrets.retry();
    // A failed read leaves nothing to put back later; the delete still goes ahead.
    if (auto key = state.secrets.keychain_get(id)) keychain_key = std::move(*key);
    if (auto deleted = state.secrets.keychain_delete(id); !deleted)
      return std::unexpected(error_from_message(deleted.error()));
  }
  const auto put_keychain_key_back = [&](std::string error) {
    if (keychain_key) {
      if (auto stored = state.secrets.keychain_set(id, *keychain_key); !stored)
        error += "; the key was not put back into the keychain (" + stored.error() + ")";
    }
    return std::unexpected(error_from_message(error));
  };

  // The workspace is locked again only after the keychain work and held until the end, so the
  // checks, the profile key move and the save all see one workspace state.
  auto held = lock_workspace(state.workspace);
  if (!held) return put_keychain_key_back(held.error().message);
  Workspace& ws = **held;
  const Account* account = account_by_id(ws, id);
  if (!account) return put_keychain_key_back("unknown account");  // removed meanwhile

  // The key is retired before the save and put back when the save fails: an answered error
  // leaves the workspace, memory and files as they were.
  std::optional<RetiredKeys> retired;
  // Profile keys are retired only when the profile is listed in the credentials folder and holds a
  // key of this account's kind; the stamp names the folder they move to.
  if (account->profile) {
    const CredentialsLocation location = credentials_location(state);
    const auto profiles = list_profiles(location.dir);
    const auto kinds = profile_key_kinds(location, *account->profile);
    if (std::find(profiles.begin(), profiles.end(), *account->profile) != profiles.end() &&
        std::find(kinds.begin(), kinds.end(), account->kind) != kinds.end()) {
      auto removed = remove_profile_keys(location, *account->profile, account->kind, stamp);
      if (!removed) return std::unexpected(error_from_message(removed.error()));
      retired = std::move(*removed);
    }
  }
  // Changes go to a copy, which replaces the workspace only once saved. The copy drops the
  // account, its "account:<id>" ignore entry and every project's link to it.
  Workspace draft = ws;
  std::erase_if(draft.accounts, [&](const Account& a) { return a.id == id; });
  std::erase(draft.overrides.ignored, "account:" + id);
  for (Project& project : draft.projects) {
    if (project.play_account == id) project.play_account.reset();
    if (project.apple_account == id) project.apple_account.reset();
  }
  if (auto saved = save_workspace(state.data_dir, draft); !saved) {
    std::string error = std::move(saved.error());
    if (retired) {
      // On a failed save the profile keys go back first, then the keychain key; each failure to
      // restore is appended to the save's error.
      if (auto back = put_back_profile_keys(*retired); !back) error += "; " + back.error();
    }
    return put_keychain_key_back(std::move(error));
  }
  ws = std::move(draft);
  // Only once the removal is saved: a failed one keeps the account's saved store apps.
  (void)drop_project_reads(*state.cache, store_apps_project(id));
  // Success answers null.
  return ordered_json(nullptr);
}

CommandResult cmd_account_update(CommandCall& call) {
  const std::string id = call.args.text("id");
  const std::string label = call.args.text("label");
  const auto studio = call.args.opt_text("studio");
  if (auto e = check_caller(call)) return std::unexpected(*e);
  return account_update_body(*call.host.state, id, label, studio);
}

CommandResult cmd_account_set_play_developer(CommandCall& call) {
  const std::string id = call.args.text("id");
  const auto developer_id = call.args.opt_text("developerId");
  if (auto e = check_caller(call)) return std::unexpected(*e);
  return account_set_play_developer_body(*call.host.state, id, developer_id);
}

CommandResult cmd_account_check(CommandCall& call) {
  const std::string id = call.args.text("id");
  const auto job = call.args.opt_text("job");
  if (auto e = check_caller(call)) return std::unexpected(*e);
  if (job) {
    if (auto checked = check_job_id(*job); !checked) return std::unexpected(checked.error());
  }
  AppState& s = *call.host.state;
  // The user's own action: a keychain that did not answer before is asked again at the next
  // list (an account whose key is still there cannot be checked before it moved).
  s.secrets.retry();
  auto credentials = account_credentials(s, id);
  if (!credentials) return std::unexpected(credentials.error());
  json params = {{"credentials", std::move(*credentials)}};
  // Its destructor cleanses the credentials in params on every return from here on, including a
  // failed sidecar start or request.
  struct Wipe {
    json& value;
    ~Wipe() { cleanse_credentials(value["credentials"]); }
  } wipe{params};
  auto sidecar = ensure_sidecar(s.sidecar);
  if (!sidecar) return std::unexpected(sidecar.error());
  std::optional<std::string_view> job_view;
  if (job) job_view = *job;
  // The optional job id passes through to the request after check_job_id has accepted it.
  auto result = sidecar_request(**sidecar, "account.check", params, job_view);
  if (!result) return std::unexpected(result.error());
  return ordered_json(*result);
}

CommandResult cmd_account_remove(CommandCall& call) {
  const std::string id = call.args.text("id");
  if (auto e = check_caller(call)) return std::unexpected(*e);
  // compact_timestamp supplies the stamp that names the folder the retired profile keys move to.
  return account_remove_body(*call.host.state, id, compact_timestamp());
}

CommandResult cmd_store_apps_refresh(CommandCall& call) {
  const std::string id = call.args.text("id");
  const auto job = call.args.opt_text("job");
  if (auto e = check_caller(call)) return std::unexpected(*e);
  if (job) {
    if (auto checked = check_job_id(*job); !checked) return std::unexpected(checked.error());
  }
  return store_apps_refresh(*call.host.state, id, job);
}

CommandResult cmd_store_apps_cached(CommandCall& call) {
  if (auto e = check_caller(call)) return std::unexpected(*e);
  return store_apps_cached(*call.host.state);
}

}  // namespace tw
