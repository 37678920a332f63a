// The confirm token: proof for the sidecar that the user pressed OK in the host's own
// dialog for exactly this method and these parameters, less than a minute ago.
// Form: "twt1" "." expiry-ms "." nonce "." mac, the last two URL-safe Base64 unpadded;
// the mac is HMAC-SHA-256, keyed with the sidecar's 32-byte session secret, over
// "tidewarden-confirm-v1" LF method LF canonical(signed object) LF expiry LF nonce.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace tw {

inline constexpr std::string_view confirm_token_prefix = "twt1";
inline constexpr std::string_view confirm_domain = "tidewarden-confirm-v1";
inline constexpr std::uint64_t confirm_token_lifetime_ms = 60000;

using SessionSecretView = std::span<const std::uint8_t, 32>;
using ConfirmNonceView = std::span<const std::uint8_t, 16>;

// URL-safe alphabet (A-Z a-z 0-9 - _), no "=" padding.
std::string base64url_unpadded(std::span<const std::uint8_t> bytes);

// The five lines the mac covers, joined by line feeds, no line feed at the end.
std::string confirm_mac_input(std::string_view method, std::string_view canonical_signed,
                              std::string_view expiry, std::string_view nonce);

// The token for a given expiry and nonce; fails only on a value canonical JSON refuses.
std::expected<std::string, std::string> sign_confirm_token(SessionSecretView secret, std::string_view method,
                                                           const nlohmann::json& signed_object,
                                                           std::uint64_t expiry_ms, ConfirmNonceView nonce);

// A fresh token valid for 60 s from now. Failures, in the order they are checked: the
// clock (before 1970), the random source, canonical JSON of the signed object.
std::expected<std::string, std::string> make_confirm_token(SessionSecretView secret, std::string_view method,
                                                           const nlohmann::json& signed_object);

}  // namespace tw
