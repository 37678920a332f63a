#include "accounts/keychain.h"

#include "core/utf8.h"

#include <libsecret/secret.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace tw {

namespace {

using nlohmann::json;

const SecretSchema* keychain_schema() {
  // Entries are found by the two attributes alone, whatever schema name they were stored with.
  static const SecretSchema schema = {
      "dev.tidewarden.desktop",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SecretSchemaAttributeType(0)}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// Cancels the store's calls once the time is up.
class Watchdog {
 public:
  Watchdog(GCancellable* cancellable, std::chrono::milliseconds timeout)
      : thread_([this, cancellable, timeout] {
          std::unique_lock lock(mutex_);
          if (!done_cv_.wait_for(lock, timeout, [this] { return done_; })) g_cancellable_cancel(cancellable);
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread thread_;
};

struct Call {
  explicit Call(std::chrono::milliseconds timeout)
      : cancellable(g_cancellable_new()), watchdog(cancellable, timeout), timeout(timeout) {}
  ~Call() { g_object_unref(cancellable); }
  GCancellable* cancellable;
  Watchdog watchdog;
  std::chrono::milliseconds timeout;
};

std::string take_error(GError* error, const Call& call) {
  std::string text = error && error->message ? error->message : "unknown failure";
  bool unreachable = false;
  if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    text = "no answer within " + std::to_string(call.timeout.count()) + " ms";
    unreachable = true;
  } else if (error && (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR)) {
    unreachable = true;
  }
  if (error) g_error_free(error);
  return (unreachable ? std::string(kKeychainUnreachable) + ": " : std::string("Platform secure storage failure: ")) + text;
}

GHashTable* entry_attributes(std::string_view account_id) {
  GHashTable* attributes = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  g_hash_table_insert(attributes, g_strdup("service"), g_strdup(std::string(kKeychainService).c_str()));
  g_hash_table_insert(attributes, g_strdup("user"), g_strdup(std::string(account_id).c_str()));
  return attributes;
}

std::expected<SecretService*, std::string> open_service(Call& call) {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, call.cancellable, &error);
  if (!service) return std::unexpected(take_error(error, call));
  return service;
}

// The items of the entry; with `load` their secrets are fetched too.
std::expected<GList*, std::string> find_items(SecretService* service, std::string_view account_id, bool load,
                                              Call& call) {
  GHashTable* attributes = entry_attributes(account_id);
  GError* error = nullptr;
  int flags = SECRET_SEARCH_ALL | (load ? SECRET_SEARCH_LOAD_SECRETS : 0);
  GList* items = secret_service_search_sync(service, keychain_schema(), attributes, SecretSearchFlags(flags),
                                            call.cancellable, &error);
  g_hash_table_unref(attributes);
  if (error) {
    g_list_free_full(items, g_object_unref);
    return std::unexpected(take_error(error, call));
  }
  return items;
}

std::string ambiguous(GList* items) {
  std::string labels;
  for (GList* it = items; it; it = it->next) {
    gchar* label = secret_item_get_label(SECRET_ITEM(it->data));
    if (!labels.empty()) labels += ", ";
    labels += "'" + lossy_utf8(label ? label : "") + "'";
    g_free(label);
  }
  return "Entry is matched by " + std::to_string(g_list_length(items)) + " credentials: [" + labels + "]";
}

const std::string* string_member(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

}  // namespace

std::chrono::milliseconds default_keychain_timeout() {
#ifdef TIDEWARDEN_TEST_HOOKS
  if (const char* text = g_getenv("TIDEWARDEN_TEST_KEYCHAIN_TIMEOUT_MS")) {
    const long long ms = std::atoll(text);
    if (ms > 0) return std::chrono::milliseconds(ms);
  }
#endif
  return std::chrono::seconds(5);
}

std::string secret_to_json(const Secret& secret) {
  json::string_t out;
  auto text = [](const std::string& value) { return json(value).dump(-1, ' ', false, json::error_handler_t::replace); };
  if (secret.kind == AccountKind::play) {
    out = "{\"kind\":\"play\",\"service_account\":" + text(secret.service_account) + "}";
  } else {
    out = "{\"kind\":\"apple\",\"key_id\":" + text(secret.key_id) + ",\"issuer_id\":" + text(secret.issuer_id) +
          ",\"p8\":" + text(secret.p8) + "}";
  }
  return out;
}

std::optional<Secret> secret_from_json(std::string_view text) {
  json root = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!root.is_object()) return std::nullopt;
  const std::string* kind = string_member(root, "kind");
  if (!kind) return std::nullopt;
  if (*kind == "play") {
    const std::string* account = string_member(root, "service_account");
    if (!account) return std::nullopt;
    return Secret::play(*account);
  }
  if (*kind == "apple") {
    const std::string* key_id = string_member(root, "key_id");
    const std::string* issuer_id = string_member(root, "issuer_id");
    const std::string* p8 = string_member(root, "p8");
    if (!key_id || !issuer_id || !p8) return std::nullopt;
    return Secret::apple(*key_id, *issuer_id, *p8);
  }
  return std::nullopt;
}

bool is_keychain_unreachable(std::string_view error) {
  return error.starts_with("keychain: ") && error.substr(10).starts_with(kKeychainUnreachable);
}

template <class Result, class Op>
Result SecretStore::remembered(Op op) {
  std::lock_guard one_at_a_time(operation_);
  if (auto known = unreachable()) return std::unexpected(std::move(*known));
  Result result = op();
  if (!result && is_keychain_unreachable(result.error())) {
    std::lock_guard lock(memory_);
    unreachable_ = result.error();
  }
  return result;
}

std::expected<void, std::string> SecretStore::keychain_set(std::string_view account_id, const Secret& secret) {
  return remembered<std::expected<void, std::string>>([&] { return store_set(account_id, secret); });
}

std::expected<Secret, std::string> SecretStore::keychain_get(std::string_view account_id) {
  return remembered<std::expected<Secret, std::string>>([&] { return store_get(account_id); });
}

std::expected<void, std::string> SecretStore::keychain_delete(std::string_view account_id) {
  return remembered<std::expected<void, std::string>>([&] { return store_delete(account_id); });
}

void SecretStore::retry() {
  std::lock_guard lock(memory_);
  unreachable_.reset();
}

std::optional<std::string> SecretStore::unreachable() const {
  std::lock_guard lock(memory_);
  return unreachable_;
}

std::expected<void, std::string> SecretStore::store_set(std::string_view account_id, const Secret& secret) {
  std::string text = secret_to_json(secret);
  Call call(timeout_);
  GError* error = nullptr;
  const std::string id(account_id);
  const std::string label = std::string(kKeychainService) + " " + id;
  gboolean stored = secret_password_store_sync(keychain_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                               text.c_str(), call.cancellable, &error, "service",
                                               std::string(kKeychainService).c_str(), "user", id.c_str(), nullptr);
  cleanse_text(text);
  if (!stored) return std::unexpected("keychain: " + take_error(error, call));
  return {};
}

std::expected<Secret, std::string> SecretStore::store_get(std::string_view account_id) {
  Call call(timeout_);
  auto service = open_service(call);
  if (!service) return std::unexpected("keychain: " + service.error());
  auto items = find_items(*service, account_id, /*load=*/true, call);
  g_object_unref(*service);
  if (!items) return std::unexpected("keychain: " + items.error());
  GList* list = *items;
  std::expected<Secret, std::string> result = std::unexpected("keychain: " + std::string(kNoKeychainEntry));
  if (list && list->next) {
    result = std::unexpected("keychain: " + ambiguous(list));
  } else if (list) {
    SecretValue* value = secret_item_get_secret(SECRET_ITEM(list->data));
    if (!value) {
      result = std::unexpected("keychain: " + std::string(kKeychainUnreachable) + ": the entry is locked");
    } else {
      gsize size = 0;
      const gchar* bytes = secret_value_get(value, &size);
      std::string text(bytes ? bytes : "", bytes ? size : 0);
      if (!is_valid_utf8(text)) {
        result = std::unexpected(std::string("keychain: Data is not UTF-8 encoded"));
      } else if (auto secret = secret_from_json(text)) {
        result = std::move(*secret);
      } else {
        result = std::unexpected(std::string("keychain: unreadable entry"));
      }
      cleanse_text(text);
      secret_value_unref(value);
    }
  }
  g_list_free_full(list, g_object_unref);
  return result;
}

std::expected<void, std::string> SecretStore::store_delete(std::string_view account_id) {
  Call call(timeout_);
  auto service = open_service(call);
  if (!service) return std::unexpected("keychain: " + service.error());
  auto items = find_items(*service, account_id, /*load=*/false, call);
  g_object_unref(*service);
  if (!items) return std::unexpected("keychain: " + items.error());
  GList* list = *items;
  std::expected<void, std::string> result;
  if (list && list->next) {
    result = std::unexpected("keychain: " + ambiguous(list));
  } else if (list) {
    GError* error = nullptr;
    if (!secret_item_delete_sync(SECRET_ITEM(list->data), call.cancellable, &error))
      result = std::unexpected("keychain: " + take_error(error, call));
  }
  g_list_free_full(list, g_object_unref);
  return result;
}

}  // namespace tw
