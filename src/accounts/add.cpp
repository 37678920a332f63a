#include "accounts/add.h"

#include "accounts/profiles.h"
#include "accounts/reconcile.h"
#include "app/state.h"
#include "core/hex.h"
#include "core/ids.h"
#include "core/text.h"
#include "core/timefmt.h"
#include "core/unique_fd.h"
#include "core/utf8.h"
#include "workspace/json.h"

#include <fcntl.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace tw {

namespace {

using nlohmann::json;

constexpr std::string_view kPemBegin = "-----BEGIN PRIVATE KEY-----";
constexpr std::string_view kPemEnd = "-----END PRIVATE KEY-----";

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Two adds at once could otherwise choose the same profile and the second would overwrite
// the first one's key: adding is serialised from the profile choice to the save.
std::mutex adding;

void wipe(json& value) {
  if (value.is_string()) cleanse_text(value.get_ref<std::string&>());
  else if (value.is_object() || value.is_array())
    for (auto& member : value) wipe(member);
}

}  // namespace

const KeyFileDialog& apple_key_dialog() {
  static const KeyFileDialog dialog{"App Store Connect API key (.p8)", "API key", {"p8"}};
  return dialog;
}

const KeyFileDialog& play_key_dialog() {
  static const KeyFileDialog dialog{"Google Play service account key (JSON)", "JSON key", {"json"}};
  return dialog;
}

std::expected<std::string, std::string> check_account_label(std::string_view text) {
  auto name = checked_display_name(text, 60);
  if (!name) return fail("name: 1 to 60 characters");
  return std::move(*name);
}

std::expected<void, std::string> check_studio_ref(Guarded<Workspace>& workspace, const std::optional<std::string>& studio) {
  if (!studio) return {};
  auto held = workspace.lock();
  if (!held) return fail("state poisoned");
  const auto& studios = (*held)->studios;
  if (std::none_of(studios.begin(), studios.end(), [&](const Studio& s) { return s.id == *studio; }))
    return fail("unknown studio");
  return {};
}

std::expected<std::string, std::string> check_key_id(std::string_view text) {
  const std::string_view id = trim_white_space(text);
  const bool ok = id.size() == 10 &&
                  std::all_of(id.begin(), id.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
  if (!ok) return fail("key id: 10 letters or digits, as shown in App Store Connect > Users and Access > Integrations");
  return std::string(id);
}

std::expected<std::string, std::string> check_issuer_id(std::string_view text) {
  std::string id(trim_white_space(text));
  for (char& c : id) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  static constexpr std::size_t groups[] = {8, 4, 4, 4, 12};
  std::size_t group = 0, run = 0;
  bool ok = true;
  for (char c : id) {
    if (c == '-') {
      if (group >= 4 || run != groups[group]) ok = false;
      ++group;
      run = 0;
    } else if (is_hex(c)) {
      ++run;
    } else {
      ok = false;
    }
  }
  if (!ok || group != 4 || run != groups[4]) return fail("issuer id: the UUID shown above the keys in App Store Connect");
  return id;
}

std::expected<std::string, std::string> check_p8_text(std::string_view text) {
  if (text.find(kPemBegin) == std::string_view::npos || text.find(kPemEnd) == std::string_view::npos)
    return fail("not an App Store Connect .p8 key (BEGIN PRIVATE KEY missing)");
  std::string stored = std::string(trim_white_space(text)) + "\n";
  // The stored key must read back within the key file limit.
  if (stored.size() > kMaxKeyFileBytes) {
    cleanse_text(stored);
    return fail(std::string(kKeyFileTooLarge));
  }
  return stored;
}

std::expected<std::string, std::string> check_play_key_text(std::string_view text) {
  json parsed = json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return fail("not a JSON file");
  struct Wipe {
    json& value;
    ~Wipe() { wipe(value); }
  } guard{parsed};
  bool ok = false;
  if (parsed.is_object()) {
    auto email = parsed.find("client_email");
    auto key = parsed.find("private_key");
    ok = email != parsed.end() && email->is_string() && !email->get_ref<const std::string&>().empty() &&
         key != parsed.end() && key->is_string() &&
         key->get_ref<const std::string&>().find("PRIVATE KEY") != std::string::npos;
  }
  if (!ok) return fail("not a Google service account key (client_email / private_key missing)");
  std::string stored = parsed.dump(-1, ' ', false, json::error_handler_t::replace);
  // The stored key must read back within the key file limit (numbers may be written longer).
  if (stored.size() > kMaxKeyFileBytes) {
    cleanse_text(stored);
    return fail(std::string(kKeyFileTooLarge));
  }
  return stored;
}

std::expected<std::optional<std::string>, std::string> pick_key_file(const KeyFileDialog& dialog, const PickFileFn& pick) {
  auto chosen = pick(dialog);
  if (!chosen) return fail(chosen.error());
  if (!*chosen) return std::optional<std::string>();
  auto text = read_key_file(**chosen);
  if (!text) return fail(text.error());
  return std::optional<std::string>(std::move(*text));
}

std::string account_id_for(AccountKind kind, std::string_view profile) {
  const std::string text = std::string(kind_word(kind)) + ":" + std::string(profile);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  return to_lower_hex(std::span<const std::uint8_t>(digest, 8));
}

nlohmann::ordered_json account_view(const Account& account) { return account_to_json(account); }

std::expected<nlohmann::ordered_json, std::string> add_account(AppState& state, std::string_view label,
                                                               const std::optional<std::string>& studio,
                                                               const Secret& secret) {
  auto name = check_account_label(label);
  if (!name) return fail(name.error());
  if (auto known = check_studio_ref(state.workspace, studio); !known) return fail(known.error());

  // The user's own action: a keychain that did not answer before is asked again at the next
  // list, for the accounts whose keys are still there.
  state.secrets.retry();
  std::lock_guard serial(adding);
  const CredentialsLocation location = credentials_location(state);
  const std::string profile = choose_profile_name(location, *name, secret);
  // An add that answers an error leaves the credentials folder as it was: the tool reads the
  // same profiles, and a profile left behind would bring the account back at the next list.
  auto undo = ProfileWriteUndo::before(location, profile);
  if (!undo) return fail(undo.error());
  if (auto written = write_credential_profile(location, profile, *name, secret); !written) return fail(written.error());

  nlohmann::ordered_json view;
  auto saved = change_workspace(state.workspace, state.data_dir, [&](Workspace& ws) -> std::expected<void, std::string> {
    auto existing = std::find_if(ws.accounts.begin(), ws.accounts.end(),
                                 [&](const Account& a) { return a.kind == secret.kind && a.profile == profile; });
    Account* account = nullptr;
    if (existing != ws.accounts.end()) {
      existing->label = *name;
      if (studio) existing->studio = studio;
      account = &*existing;
    } else {
      Account made;
      made.id = account_id_for(secret.kind, profile);
      if (std::any_of(ws.accounts.begin(), ws.accounts.end(), [&](const Account& a) { return a.id == made.id; })) {
        auto fresh = new_record_id();
        if (!fresh) return fail(fresh.error());
        made.id = *fresh;
      }
      made.label = *name;
      made.kind = secret.kind;
      made.created = utc_timestamp_now();
      made.studio = studio;
      made.profile = profile;
      ws.accounts.push_back(std::move(made));
      account = &ws.accounts.back();
    }
    view = account_view(*account);
    return {};
  });
  if (!saved) return fail(saved.error());
  undo->keep();
  return view;
}

std::expected<nlohmann::ordered_json, std::string> account_add_apple(AppState& state, const AppleAccountRequest& request,
                                                                     const PickFileFn& pick) {
  auto name = check_account_label(request.label);
  if (!name) return fail(name.error());
  if (auto known = check_studio_ref(state.workspace, request.studio); !known) return fail(known.error());
  auto key_id = check_key_id(request.key_id);
  if (!key_id) return fail(key_id.error());
  auto issuer_id = check_issuer_id(request.issuer_id);
  if (!issuer_id) return fail(issuer_id.error());
  auto text = pick_key_file(apple_key_dialog(), pick);
  if (!text) return fail(text.error());
  if (!*text) return nlohmann::ordered_json(nullptr);
  auto p8 = check_p8_text(**text);
  cleanse_text(**text);
  if (!p8) return fail(p8.error());
  const Secret secret = Secret::apple(*key_id, *issuer_id, std::move(*p8));
  return add_account(state, *name, request.studio, secret);
}

std::expected<nlohmann::ordered_json, std::string> account_add_play(AppState& state, std::string_view label,
                                                                    const std::optional<std::string>& studio,
                                                                    const PickFileFn& pick) {
  auto name = check_account_label(label);
  if (!name) return fail(name.error());
  if (auto known = check_studio_ref(state.workspace, studio); !known) return fail(known.error());
  auto text = pick_key_file(play_key_dialog(), pick);
  if (!text) return fail(text.error());
  if (!*text) return nlohmann::ordered_json(nullptr);
  auto service_account = check_play_key_text(**text);
  cleanse_text(**text);
  if (!service_account) return fail(service_account.error());
  const Secret secret = Secret::play(std::move(*service_account));
  return add_account(state, *name, studio, secret);
}

std::expected<nlohmann::ordered_json, std::string> accounts_list(AppState& state) {
  if (auto reconciled = reconcile_workspace(state); !reconciled) return fail(reconciled.error());
  std::vector<Account> accounts;
  {
    auto held = state.workspace.lock();
    if (!held) return fail("state poisoned");
    accounts = (*held)->accounts;
  }
  const CredentialsLocation location = credentials_location(state);
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (Account& account : accounts) {
    if (account.kind == AccountKind::play) {
      account.developer_id = account.profile ? read_play_developer_id(location, *account.profile) : std::nullopt;
    }
    list.push_back(account_view(account));
  }
  return list;
}

}  // namespace tw
