/*
 * Brings the workspace in line with what lives outside it: keys still in the keychain move into
 * credential profiles, profiles that no account names become accounts, and the registry file
 * shared with the command-line tool sets the folder list and the ignore flags. reconcile_workspace
 * runs these steps in that order under one workspace lock, except the keychain fetch, which runs
 * first and takes the lock only long enough to list the accounts without a profile. The workspace
 * is saved only when a step changed it. reconcile_at_start runs one pass without the keychain,
 * then, if any account still lacks a profile, runs another on the blocking pool.
 */
#include "accounts/reconcile.h"

#include "accounts/add.h"
#include "accounts/ignored.h"
#include "accounts/keychain.h"
#include "accounts/profiles.h"
#include "accounts/registry.h"
#include "app/logs.h"
#include "app/state.h"
#include "core/timefmt.h"
#include "shell/runtime.h"


#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace tw {

namespace {

using nlohmann::json;

// Filled under the lock and logged once both account steps are done; a non-empty moved or found
// list also makes the pass save the workspace.
struct Lists {
  std::vector<std::string> moved;
  std::vector<std::string> found;
  std::vector<std::string> notes;
};

// Accounts whose key the keychain gave get a credential profile. Accounts that were not asked
// (none was, or the account came after the fetch) stay as they are.
void move_keychain_keys(Workspace& ws, const CredentialsLocation& location, SecretStore& secrets,
                        const std::vector<FetchedKey>& fetched, Lists& lists) {
  for (Account& account : ws.accounts) {
    // An account may have gained a profile between the fetch and the lock; its fetched key is then
    // left unused.
    if (account.profile) continue;
    auto key = std::find_if(fetched.begin(), fetched.end(),
                            [&](const FetchedKey& k) { return k.account_id == account.id; });
    if (key == fetched.end()) continue;
    // A move may set a profile, a note, or both, when the key was moved but the keychain entry
    // could not be deleted.
    KeyMove move = move_keychain_key(account, location, secrets, key->secret);
    if (move.profile) lists.moved.push_back(account.id + " -> " + *move.profile);
    if (move.note) lists.notes.push_back(std::move(*move.note));
  }
}

// Every key of a profile that no account of its kind names becomes an account.
void accounts_from_profiles(Workspace& ws, const CredentialsLocation& location, const std::string& created,
                            Lists& lists) {
  // Profiles come sorted by name and kinds come apple first, so accounts found in one pass are
  // added in a fixed order.
  for (const std::string& name : list_profiles(location.dir)) {
    for (AccountKind kind : profile_key_kinds(location, name)) {
      // Matching on kind and profile together means a profile holding both keys yields two
      // accounts, one per kind.
      if (std::any_of(ws.accounts.begin(), ws.accounts.end(),
                      [&](const Account& a) { return a.kind == kind && a.profile == name; }))
        continue;
      const std::string id = account_id_for(kind, name);
      // An account that already has this id is left as it is, even if it names another profile, so
      // no two accounts share an id.
      if (std::any_of(ws.accounts.begin(), ws.accounts.end(), [&](const Account& a) { return a.id == id; }))
        continue;
      // The profile name is the label when the profile cannot be read or has no label that is
      // non-empty after trimming.
      std::string label = name;
      if (auto profile = read_profile_json(location, name)) {
        if (auto text = profile_string_value(*profile, "label")) label = *text;
      }
      Account account;
      account.id = id;
      account.label = std::move(label);
      account.kind = kind;
      account.created = created;
      account.profile = name;
      ws.accounts.push_back(std::move(account));
      lists.found.push_back(id + " (" + name + ")");
    }
  }
}

// Compares every field the folder list carries, so a change to any of them counts as a change of
// the list.
bool same_folder(const Project& a, const Project& b) {
  return a.id == b.id && a.path == b.path && a.name == b.name && a.play_account == b.play_account &&
         a.apple_account == b.apple_account && a.added == b.added;
}

// Removes what the overrides hold for the folder: its links, its "project:{id}" ignore key and its
// app studio entries under that key.
void drop_folder_overrides(Overrides& overrides, const std::string& id) {
  const std::string key = "project:" + id;
  std::erase_if(overrides.links, [&](const Link& l) { return l.project == id; });
  std::erase(overrides.ignored, key);
  std::erase_if(overrides.app_studio, [&](const AppStudio& a) { return a.key == key; });
}

// The registry as the reconcile trusts it. An object without a folder list is no list of zero
// folders: taken as one, it would drop every folder with its links and flags, so it counts as
// unreadable.
RegistryDocument read_registry_for_reconcile(const std::filesystem::path& registry) {
  RegistryDocument doc = read_registry_document(registry);
  if (doc.state != RegistryDocument::State::readable) return doc;
  if (auto projects = doc.root.find("projects"); projects == doc.root.end() || !projects->is_array()) {
    doc.state = RegistryDocument::State::unreadable;
    doc.reason = "no projects list";
    // The root is emptied so no later step reads members of an object judged unreadable.
    doc.root = json();
  }
  return doc;
}

void warn_not_synced(const std::string& why) { log_host("warn", "app folder list not synced: " + why); }

// The registry's folder list becomes the workspace's. Answers whether the list changed.
bool folders_from_registry(Workspace& ws, const std::filesystem::path& registry) {
  // A file that missed earlier changes would drop a folder just added or bring back one just
  // removed: catch it up first, and trust it only once that worked.
  if (auto removed = registry_behind(registry)) {
    // On failure the behind mark is not cleared, so the next pass tries the merge again.
    if (auto merged = merge_registry_projects(registry, ws.projects, *removed); !merged) {
      warn_not_synced(merged.error());
      return false;
    }
    clear_registry_behind(registry);
    // A failure to write the flags only warns: the folder list still comes from the merged file.
    if (auto flags = write_ignored_to_registry(ws, registry); !flags) warn_not_synced(flags.error());
  }

  RegistryDocument doc = read_registry_for_reconcile(registry);
  if (doc.state == RegistryDocument::State::unreadable) {
    // It may hold the tool's store apps and flags: keep both the file and the folder list.
    warn_not_synced(registry.filename().string() + " cannot be read (" + doc.reason + "), so it is left as it is");
    return false;
  }
  if (doc.state == RegistryDocument::State::missing) {
    // A missing file is created from the workspace, which stays as it is, so the pass answers no
    // change.
    if (auto written = write_registry_file(registry, registry_entries_from_projects(ws.projects)); !written) {
      // An empty removal list marks the file behind so a later pass merges the workspace's folders
      // into it.
      note_registry_behind(registry, {});
      warn_not_synced(written.error());
    } else if (auto flags = write_ignored_to_registry(ws, registry); !flags) {
      // A new file without the workspace's flags would make the next step drop them.
      warn_not_synced(flags.error());
    }
    return false;
  }

  std::vector<Project> next;
  bool rewrite = false;
  // The new list follows the file's order; a folder found by path keeps the workspace's copy, with
  // its accounts and id, and a differing id or name means the file is rewritten from the
  // workspace.
  for (const RegistryEntry& entry : registry_entries_of(doc.root)) {
    auto known = std::find_if(ws.projects.begin(), ws.projects.end(),
                              [&](const Project& p) { return p.path == entry.path; });
    if (known != ws.projects.end()) {
      if (known->id != entry.id || known->name != entry.name) rewrite = true;
      next.push_back(*known);
      continue;
    }
    Project project;
    project.id = entry.id;
    project.path = entry.path;
    project.name = entry.name;
    project.added = entry.added;
    // A new entry whose id a workspace folder already uses gets an id from its path instead. The
    // clash is checked against the old list only.
    if (std::any_of(ws.projects.begin(), ws.projects.end(), [&](const Project& p) { return p.id == entry.id; })) {
      project.id = registry_project_id(entry.path);
      rewrite = true;
    }
    next.push_back(std::move(project));
  }
  // Folders kept by path keep their old id, so only folders gone from the file lose their
  // overrides.
  for (const Project& old : ws.projects) {
    if (std::none_of(next.begin(), next.end(), [&](const Project& p) { return p.id == old.id; }))
      drop_folder_overrides(ws.overrides, old.id);
  }
  // Pairs are compared by position, so order counts: a workspace of [A, B] and a file listing B
  // then A answers changed.
  bool changed = next.size() != ws.projects.size() ||
                 !std::equal(next.begin(), next.end(), ws.projects.begin(), same_folder);
  ws.projects = std::move(next);
  if (rewrite) {
    if (auto written = write_registry_file(registry, registry_entries_from_projects(ws.projects)); !written) {
      note_registry_behind(registry, {});
      warn_not_synced(written.error());
      // The file is marked behind, and the pass answers no change.
      changed = false;
    }
  }
  return changed;
}

// Flags the command-line tool wrote into the registry file become ignore keys.
bool ignore_keys_from_registry(Workspace& ws, const std::filesystem::path& registry) {
  RegistryDocument doc = read_registry_for_reconcile(registry);
  // A missing or unreadable file leaves the ignore keys as they are.
  if (doc.state != RegistryDocument::State::readable) return false;
  std::vector<std::string> copy = ws.overrides.ignored;
  if (auto projects = doc.root.find("projects"); projects != doc.root.end() && projects->is_array()) {
    for (const json& element : *projects) {
      if (!element.is_object()) continue;
      auto path = element.find("path");
      if (path == element.end() || !path->is_string()) continue;
      // Entries are matched to workspace folders by path; entries for folders the workspace does
      // not list are skipped.
      auto folder = std::find_if(ws.projects.begin(), ws.projects.end(),
                                 [&](const Project& p) { return p.path == path->get_ref<const std::string&>(); });
      if (folder == ws.projects.end()) continue;
      // For each matched folder the file's flags replace the folder's keys in the copy.
      drop_folder_ignore_keys(copy, folder->id);
      for (std::string& key : folder_ignore_keys(folder->id, ignored_stores_of_entry(element)))
        copy.push_back(std::move(key));
    }
  }
  if (auto apps = doc.root.find("storeApps"); apps != doc.root.end() && apps->is_array()) {
    for (const json& element : *apps) {
      if (!element.is_object()) continue;
      auto store = element.find("store");
      auto app_id = element.find("appId");
      if (store == element.end() || !store->is_string() || app_id == element.end() || !app_id->is_string()) continue;
      const std::string& store_text = store->get_ref<const std::string&>();
      const std::string& app_text = app_id->get_ref<const std::string&>();
      std::optional<std::string> profile;
      if (auto account = element.find("account"); account != element.end() && account->is_string())
        profile = account->get<std::string>();
      // An entry whose owning account cannot be found from its store and optional account is
      // skipped, so its keys are kept.
      const Account* owner = store_app_entry_account(ws.accounts, store_text, profile);
      if (!owner) continue;
      // Any store text other than "apple" counts as android.
      const std::string kind = store_text == "apple" ? "ios" : "android";
      // Keys for this app are removed, then one is added back only when the entry lists its own
      // store as ignored: store "apple", appId "123", ignored ["apple"] and owner "x" give
      // "app:ios:x:123".
      std::erase_if(copy, [&](const std::string& key) { return is_store_app_ignore_key(key, store_text, app_text); });
      auto stores = ignored_stores_of_entry(element);
      if (std::find(stores.begin(), stores.end(), store_text) != stores.end())
        copy.push_back("app:" + kind + ":" + owner->id + ":" + app_text);
    }
  }
  std::set<std::string> seen;
  // Keeps the first of each duplicate key and the order of the rest.
  std::erase_if(copy, [&](const std::string& key) { return !seen.insert(key).second; });
  // The compare is ordered, so a reordering alone counts as a change.
  if (copy == ws.overrides.ignored) return false;
  ws.overrides.ignored = std::move(copy);
  return true;
}

}  // namespace

std::expected<std::vector<FetchedKey>, std::string> fetch_keychain_keys(Guarded<Workspace>& workspace,
                                                                        SecretStore& secrets) {
  std::vector<std::string> ids;
  {
    auto held = lock_workspace(workspace);
    if (!held) return std::unexpected(held.error().message);
    for (const Account& account : (*held)->accounts)
      if (!account.profile) ids.push_back(account.id);
  }
  std::vector<FetchedKey> keys;
  keys.reserve(ids.size());
  for (std::string& id : ids) {
    // Every answer is kept, errors included; the move step turns errors into notes.
    auto secret = secrets.keychain_get(id);
    keys.push_back(FetchedKey{std::move(id), std::move(secret)});
  }
  return keys;
}

KeyMove move_keychain_key(Account& account, const CredentialsLocation& location, SecretStore& secrets,
                          const std::expected<Secret, std::string>& secret) {
  KeyMove move;
  if (!secret) {
    // no_entry is set only when the error text is exactly the keychain prefix followed by
    // kNoKeychainEntry.
    move.no_entry = secret.error() == "keychain: " + std::string(kNoKeychainEntry);
    move.note = "account " + account.id + ": no key in the keychain (" + secret.error() + ")";
    return move;
  }
  const std::string name = choose_profile_name(location, account.label, *secret);
  if (auto written = write_credential_profile(location, name, account.label, *secret); !written) {
    move.note = "account " + account.id + ": not moved to a profile yet (" + written.error() + "); the keychain keeps it";
    return move;
  }
  // The entry goes only once the key is safely in the profile. The store has just answered, so
  // this is quick; one that stopped answering since holds the caller no longer than its limit.
  account.profile = name;
  move.profile = name;
  if (auto deleted = secrets.keychain_delete(account.id); !deleted) {
    move.note = "account " + account.id + ": moved to profile " + name + ", the keychain entry stays (" +
                deleted.error() + ")";
  }
  return move;
}

std::expected<void, std::string> reconcile_workspace(const ReconcileTarget& target, KeychainStep keychain) {
  std::vector<FetchedKey> fetched;
  // With KeychainStep::later nothing is fetched and the move step changes no account.
  if (keychain == KeychainStep::ask) {
    auto keys = fetch_keychain_keys(target.workspace, target.secrets);
    if (!keys) return std::unexpected(keys.error());
    fetched = std::move(*keys);
  }
  // Held from here to the save, so the steps and the save see one workspace.
  auto held = lock_workspace(target.workspace);
  if (!held) return std::unexpected(held.error().message);
  Workspace& ws = **held;
  // One timestamp is shared by every account found in this pass.
  const std::string created = utc_timestamp_now();
  const CredentialsLocation location{target.credentials_dir, target.home};

  Lists lists;
  move_keychain_keys(ws, location, target.secrets, fetched, lists);
  accounts_from_profiles(ws, location, created, lists);
  for (const auto& entry : lists.moved) log_host("info", "account moved from the keychain into a credential profile: " + entry);
  for (const auto& entry : lists.found) log_host("info", "account from a credential profile: " + entry);
  for (const auto& note : lists.notes) log_host("warn", note);

  // Folders come first: the ignore step matches the file's paths against the folder list this step
  // may have just replaced.
  const bool folders_changed = folders_from_registry(ws, target.registry_path);
  const bool ignored_changed = ignore_keys_from_registry(ws, target.registry_path);

  // Notes alone do not cause a save.
  if (!lists.moved.empty() || !lists.found.empty() || folders_changed || ignored_changed) {
    if (auto saved = save_workspace(target.data_dir, ws); !saved)
      return std::unexpected(saved.error());
  }
  return {};
}

std::expected<void, std::string> reconcile_workspace(AppState& state, KeychainStep keychain) {
  return reconcile_workspace(ReconcileTarget{state.workspace, state.data_dir, state.credentials_dir, state.home,
                                             state.registry_path, state.secrets},
                             keychain);
}

void reconcile_at_start(AppState& state) {
  auto warn = [](const std::string& why) { log_host("warn", "accounts / app folders not synced at start: " + why); };
  // The first pass skips the keychain, so start never waits on it.
  if (auto synced = reconcile_workspace(state, KeychainStep::later); !synced) warn(synced.error());
  bool keys_left = false;
  // If the lock cannot be taken, no background pass is started.
  if (auto held = state.workspace.lock()) {
    const auto& accounts = (*held)->accounts;
    keys_left = std::any_of(accounts.begin(), accounts.end(), [](const Account& a) { return !a.profile; });
  }
  if (!keys_left) return;
  // A Secret Service that waits for an unlock prompt, or never answers, must not hold the
  // window: the keys move on the blocking pool, and the list commands wait for that there.
  shell::spawn_blocking([&state, warn] {
    if (auto synced = reconcile_workspace(state); !synced) warn(synced.error());
  });
}

}  // namespace tw
