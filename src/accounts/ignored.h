// The ignore flags of the registry file: every app folder entry and store app entry carries an
// `ignored` array naming the stores ("apple", "play") on which the user ignores it. The
// workspace's ignore list is the source; the start-up reconcile takes flags the command-line
// tool wrote back into it, with the same helpers.
#pragma once

#include "workspace/records.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// The known store words of an entry's `ignored` member, "apple" before "play".
std::vector<std::string> ignored_stores_of_entry(const nlohmann::json& entry);

// The account owning a store app entry: with a profile name, the first account of the
// store's kind using it; without, the only account of that kind. Any store other than
// "apple" counts as Google Play.
const Account* store_app_entry_account(const std::vector<Account>& accounts, std::string_view store,
                                       const std::optional<std::string>& profile);

// Whether an ignore text names this store app: "app:", the kind ("ios" for "apple", else
// "android"), and the app id after the last ":"; the account part is not compared.
bool is_store_app_ignore_key(std::string_view key, std::string_view store, std::string_view app_id);

// Removes "project:{id}" and every text beginning "project:{id}:".
void drop_folder_ignore_keys(std::vector<std::string>& ignored, std::string_view project_id);

// "project:{id}" for both stores, else "project:{id}:ios" / "project:{id}:android".
std::vector<std::string> folder_ignore_keys(std::string_view project_id, const std::vector<std::string>& stores);

// Brings the registry file's flags in line with the workspace. True when it rewrote the file,
// false when nothing had to change or the file cannot be read or parsed; the error is the
// system's text of a failed write. The caller holds the workspace lock.
std::expected<bool, std::string> write_ignored_to_registry(const Workspace& workspace,
                                                           const std::filesystem::path& registry);

}  // namespace tw
