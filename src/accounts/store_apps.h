// The store apps each account reaches: the sidecar's `apps.list` answer kept as a saved read
// of the account, completed with the apps the registry file lists for that account.
#pragma once

#include "commands/error.h"
#include "workspace/records.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct AppState;

// One checked element of the registry's `storeApps`.
struct StoreAppEntry {
  std::string store;  // "apple" or "play"
  std::string app_id;
  std::string name;
  std::optional<std::string> account;  // a credential profile name
  std::optional<std::string> bundle_id;
  bool operator==(const StoreAppEntry&) const = default;
};

// The reads-cache project of an account's store apps: "acct:{id}".
std::string store_apps_project(std::string_view account_id);

// Never fails: a missing or unreadable file, or a broken element, gives nothing.
std::vector<StoreAppEntry> read_registry_store_apps(const std::filesystem::path& registry);

// The saved read completed with the account's registered apps; none when there is nothing to
// show (no saved read and no registered app of the account).
std::optional<nlohmann::json> store_apps_view(const std::vector<Account>& accounts, const Account& account,
                                              std::optional<nlohmann::json> saved,
                                              const std::vector<StoreAppEntry>& entries, std::string_view at);

// {"value", "at"} in that order.
nlohmann::ordered_json write_cached_read(const nlohmann::json& value, std::string_view at);

// The account's key variables for the sidecar, read from its credential profile.
std::expected<nlohmann::json, CommandError> account_credentials(AppState& state, std::string_view account_id);

// Reads the account's apps through the sidecar now and saves the answer.
std::expected<nlohmann::ordered_json, CommandError> store_apps_refresh(AppState& state, const std::string& id,
                                                                       const std::optional<std::string>& job);
// The saved views of every account, without any store access.
std::expected<nlohmann::ordered_json, CommandError> store_apps_cached(AppState& state);

}  // namespace tw
