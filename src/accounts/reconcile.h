// Brings the workspace in line with what outside it may hold newer truth about: keys still in
// the keychain, credential profiles no account names, and the registry file's folder list and
// ignore flags. One pass under the workspace lock; the workspace is saved when it changed.
#pragma once

#include "core/guarded.h"
#include "workspace/records.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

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

// The move of one account's key from the keychain into a credential profile.
struct KeyMove {
  std::optional<std::string> profile;  // the profile that now holds the key (the account names it)
  std::optional<std::string> note;     // why it did not move, or that the keychain entry stays
  bool no_entry = false;               // the keychain has no entry for the account
  std::optional<std::string> unreachable;  // the store's error when it could not be reached
};
struct CredentialsLocation;
KeyMove move_keychain_key(Account& account, const CredentialsLocation& location, SecretStore& secrets);

// Takes the workspace lock itself: the caller must not hold it. Fails only with the lock's
// error or the save's message; every other failure is logged.
std::expected<void, std::string> reconcile_workspace(const ReconcileTarget& target);
std::expected<void, std::string> reconcile_workspace(AppState& state);

}  // namespace tw
