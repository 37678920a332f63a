// Adding store accounts: the typed fields are checked before any dialog opens, the picked
// key file is checked and stored in a credential profile, and the workspace gets (or
// updates) the account that names that profile.
#pragma once

#include "accounts/profiles.h"
#include "accounts/secret.h"
#include "commands/error.h"
#include "core/guarded.h"
#include "workspace/records.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct AppState;

struct KeyFileDialog {
  std::string title;
  std::string filter_name;
  std::vector<std::string> extensions;
};
const KeyFileDialog& apple_key_dialog();
const KeyFileDialog& play_key_dialog();

// Shows the dialog and waits: the chosen file, none when cancelled, or the failure text.
using PickFileFn = std::function<std::expected<std::optional<std::filesystem::path>, std::string>(const KeyFileDialog&)>;

std::expected<std::string, std::string> check_account_label(std::string_view text);
std::expected<void, std::string> check_studio_ref(Guarded<Workspace>& workspace, const std::optional<std::string>& studio);
std::expected<std::string, std::string> check_key_id(std::string_view text);
std::expected<std::string, std::string> check_issuer_id(std::string_view text);
// The private key text to store: the file's text trimmed, with one line feed.
std::expected<std::string, std::string> check_p8_text(std::string_view text);
// The service-account text to store: compact, keys sorted.
std::expected<std::string, std::string> check_play_key_text(std::string_view text);

// The file's text; none when the dialog was cancelled.
std::expected<std::optional<std::string>, std::string> pick_key_file(const KeyFileDialog& dialog, const PickFileFn& pick);

std::string account_id_for(AccountKind kind, std::string_view profile);
nlohmann::ordered_json account_view(const Account& account);

std::expected<nlohmann::ordered_json, std::string> add_account(AppState& state, std::string_view label,
                                                               const std::optional<std::string>& studio,
                                                               const Secret& secret);

struct AppleAccountRequest {
  std::string label;
  std::string key_id;
  std::string issuer_id;
  std::optional<std::string> studio;
};

// The account view, or null when the dialog was cancelled. After the caller guard.
std::expected<nlohmann::ordered_json, std::string> account_add_apple(AppState& state, const AppleAccountRequest& request,
                                                                     const PickFileFn& pick);
std::expected<nlohmann::ordered_json, std::string> account_add_play(AppState& state, std::string_view label,
                                                                    const std::optional<std::string>& studio,
                                                                    const PickFileFn& pick);
std::expected<nlohmann::ordered_json, std::string> accounts_list(AppState& state);

}  // namespace tw
