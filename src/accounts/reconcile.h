// Brings the workspace in line with what outside it may hold newer truth about: keys still in
// the keychain, credential profiles no account names, and the registry file's folder list and
// ignore flags. One pass under the workspace lock; the workspace is saved when it changed.
#pragma once

#include "accounts/secret.h"
#include "core/guarded.h"
#include "workspace/records.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tw {

struct AppState;
class SecretStore;

// What a run works on, apart from the application state, so tests can hand in a fake keychain.
struct ReconcileTarget {
  Guarded<Workspace>& workspace;
  const std::filesystem::path& data_dir;
  const std::filesystem::path& credentials_dir;
  const std::optional<std::filesystem::path>& home;
  const std::filesystem::path& registry_path;
  SecretStore& secrets;
};

// The keys of the accounts without a profile, as the keychain answered for each. Asked without
// the workspace lock, since the store may keep its caller waiting up to its time limit.
struct FetchedKey {
  std::string account_id;
  std::expected<Secret, std::string> secret;
};
std::expected<std::vector<FetchedKey>, std::string> fetch_keychain_keys(Guarded<Workspace>& workspace,
                                                                        SecretStore& secrets);

// The move of one account's key, fetched before, into a credential profile. The caller holds
// the workspace lock and moves only accounts that still have no profile, so two runs that
// fetched the same key move it once.
struct KeyMove {
  std::optional<std::string> profile;  // the profile that now holds the key (the account names it)
  std::optional<std::string> note;     // why it did not move, or that the keychain entry stays
  bool no_entry = false;               // the keychain has no entry for the account
};
struct CredentialsLocation;
KeyMove move_keychain_key(Account& account, const CredentialsLocation& location, SecretStore& secrets,
                          const std::expected<Secret, std::string>& secret);

// Whether the run asks the keychain for the keys of accounts without a profile.
enum class KeychainStep { ask, later };

// Takes the workspace lock itself: the caller must not hold it. Fails only with the lock's
// error or the save's message; every other failure is logged. With KeychainStep::ask the
// caller must not be the main thread: the keychain may take its time limit to answer.
std::expected<void, std::string> reconcile_workspace(const ReconcileTarget& target,
                                                     KeychainStep keychain = KeychainStep::ask);
std::expected<void, std::string> reconcile_workspace(AppState& state, KeychainStep keychain = KeychainStep::ask);

// The start-up run: on the calling (main) thread without the keychain, then, when some
// account has no profile yet, a run that asks the keychain on the blocking pool. Failures
// are logged.
void reconcile_at_start(AppState& state);

}  // namespace tw
