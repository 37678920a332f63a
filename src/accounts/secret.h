// One store key as held in a credential profile. Key texts are wiped from memory when a
// Secret goes away.
#pragma once

#include "workspace/records.h"

#include <openssl/crypto.h>

#include <string>

namespace tw {

// Overwrites the text's bytes before it is freed.
inline void cleanse_text(std::string& text) {
  if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
}

struct Secret {
  AccountKind kind = AccountKind::apple;
  // apple
  std::string key_id;
  std::string issuer_id;
  std::string p8;  // the private key text; may be empty
  // play
  std::string service_account;  // the key's JSON text

  static Secret apple(std::string key_id, std::string issuer_id, std::string p8) {
    Secret s;
    s.kind = AccountKind::apple;
    s.key_id = std::move(key_id);
    s.issuer_id = std::move(issuer_id);
    s.p8 = std::move(p8);
    return s;
  }
  static Secret play(std::string service_account) {
    Secret s;
    s.kind = AccountKind::play;
    s.service_account = std::move(service_account);
    return s;
  }

  Secret() = default;
  Secret(const Secret&) = default;
  Secret(Secret&&) noexcept = default;
  Secret& operator=(const Secret&) = default;
  Secret& operator=(Secret&&) noexcept = default;
  ~Secret() {
    cleanse_text(p8);
    cleanse_text(service_account);
  }
};

inline const char* kind_word(AccountKind kind) { return kind == AccountKind::apple ? "apple" : "play"; }

}  // namespace tw
