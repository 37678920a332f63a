// The keychain: store keys that earlier versions kept in the desktop's credential store (the
// Secret Service over D-Bus), one entry per account addressed by the attributes service
// "dev.tidewarden.desktop" and user = the account id. Nothing writes new entries any more:
// the reconcile moves each key into a credential profile and deletes the entry.
#pragma once

#include "accounts/secret.h"

#include <chrono>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

inline constexpr std::string_view kKeychainService = "dev.tidewarden.desktop";

// The one serialised form of a Secret, used only for keychain entries: compact JSON, `kind`
// first, then the variant's members in their order.
std::string secret_to_json(const Secret& secret);
// Strict: one object whose `kind` is exactly "play" or "apple" and whose variant members are
// all strings; other members are ignored. None for anything else.
std::optional<Secret> secret_from_json(std::string_view text);

// The credential store client's own texts for the cases callers tell apart.
inline constexpr std::string_view kNoKeychainEntry = "No matching entry found in secure storage";
inline constexpr std::string_view kKeychainUnreachable = "Couldn't access platform secure storage";

// How long one keychain operation may take: 5 s (test builds read
// TIDEWARDEN_TEST_KEYCHAIN_TIMEOUT_MS, so a loaded test machine does not fail a slow keyring).
std::chrono::milliseconds default_keychain_timeout();

// The keychain store. Each operation opens the entry anew and gives up after `timeout`, so a
// missing or hanging Secret Service never holds its caller for long. A store that could not be
// reached is remembered for the session: later operations fail at once with the same text
// until `retry` (an explicit action of the user) or the next start. Operations run one at a
// time, so a caller that comes while another waits gets the outcome instead of a second wait.
// Errors are "keychain: {}" with the store's text, or "keychain: unreadable entry".
class SecretStore {
 public:
  explicit SecretStore(std::chrono::milliseconds timeout = default_keychain_timeout()) : timeout_(timeout) {}
  virtual ~SecretStore() = default;
  SecretStore(const SecretStore&) = delete;
  SecretStore& operator=(const SecretStore&) = delete;

  std::expected<void, std::string> keychain_set(std::string_view account_id, const Secret& secret);
  std::expected<Secret, std::string> keychain_get(std::string_view account_id);
  // A missing entry counts as deleted.
  std::expected<void, std::string> keychain_delete(std::string_view account_id);

  // Forgets an unreachable store, so that the next operation asks it again.
  void retry();
  // The remembered failure of an unreachable store, if any.
  std::optional<std::string> unreachable() const;

 protected:
  // The store client itself (tests put a fake in its place).
  virtual std::expected<void, std::string> store_set(std::string_view account_id, const Secret& secret);
  virtual std::expected<Secret, std::string> store_get(std::string_view account_id);
  virtual std::expected<void, std::string> store_delete(std::string_view account_id);

 private:
  template <class Result, class Op>
  Result remembered(Op op);

  std::chrono::milliseconds timeout_;
  std::mutex operation_;  // held for a whole operation
  mutable std::mutex memory_;  // held only to read or change unreachable_, never while waiting
  std::optional<std::string> unreachable_;
};

// Whether a keychain error says that the store could not be reached (or was locked).
bool is_keychain_unreachable(std::string_view error);

}  // namespace tw
