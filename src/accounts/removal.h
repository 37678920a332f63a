// Retiring an account's key: its key file and, when nothing else is left in it, its whole
// profile move into a dated folder under the credentials folder's ".removed". Nothing is ever
// deleted; a removal that fails half-way, or whose account could not be dropped from the saved
// workspace, is put back.
#pragma once

#include "workspace/records.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw {

struct CredentialsLocation;

// "<credentials>/.removed/<profile>-<stamp>".
std::filesystem::path removed_keys_folder(const std::filesystem::path& credentials_dir, std::string_view profile,
                                          std::string_view stamp);

// Whether `inner` is `outer` or lies below it, decided on canonical paths component by component.
bool lies_inside_folder(const std::filesystem::path& inner, const std::filesystem::path& outer);

// What a removal moved or rewrote, so that it can be put back when the removal cannot be
// kept (the workspace that drops the account was not saved).
struct RetiredKeys {
  std::filesystem::path folder;                     // the removed-keys folder
  std::vector<std::filesystem::path> made_folders;  // folders made for it, outermost first
  std::optional<std::pair<std::filesystem::path, std::filesystem::path>> key_file;  // from, to
  std::filesystem::path profile_file;               // "<name>.json" in the credentials folder
  std::optional<std::filesystem::path> profile_moved_to;  // when the profile was retired whole
  std::optional<std::filesystem::path> key_folder;  // the profile's emptied key folder, removed
  std::filesystem::perms key_folder_mode = std::filesystem::perms::owner_all;
  // The profile's bytes and mode before it was rewritten (may hold a key: wiped with this record).
  std::optional<std::string> profile_before;
  std::filesystem::perms profile_mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
  RetiredKeys() = default;
  RetiredKeys(RetiredKeys&&) = default;
  RetiredKeys& operator=(RetiredKeys&&) = default;
  ~RetiredKeys();
};

// Removes the kind's entries from the profile and retires its key file. On failure the
// profile and the key file are as they were, and no removed-keys folder is left.
std::expected<RetiredKeys, std::string> remove_profile_keys(const CredentialsLocation& location,
                                                            std::string_view profile, AccountKind kind,
                                                            std::string_view stamp);

// Puts back what remove_profile_keys retired: the key file, the profile as it was, the key
// folder; removes the folders it made when they are empty. Answers the first failure (the
// rest is still tried), naming where the key file is left.
std::expected<void, std::string> put_back_profile_keys(const RetiredKeys& retired);

}  // namespace tw
