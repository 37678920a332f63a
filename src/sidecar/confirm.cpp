/*
 * Builds the confirm tokens that the sidecar checks before a real write. make_confirm_token takes
 * the current time plus the fixed lifetime as the expiry and draws a 16-byte random nonce, then
 * hands both to sign_confirm_token. That function serializes the signed object with
 * canonical_json, joins the five lines through confirm_mac_input, and computes HMAC-SHA-256 with
 * OpenSSL's EVP_MAC interface. The token then joins the prefix, expiry, nonce and mac with dots,
 * and the last two are written with base64url_unpadded. Every OpenSSL failure becomes text through
 * openssl_error.
 */
#include "sidecar/confirm.h"

#include "core/canonical_json.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <chrono>
#include <memory>

namespace tw {

namespace {

// ERR_get_error pops the earliest queued OpenSSL error. When the queue is empty, the caller's own
// fallback text is used, so an error string is never empty.
std::string openssl_error(std::string_view fallback) {
  const unsigned long code = ERR_get_error();
  if (code == 0) return std::string(fallback);
  std::array<char, 256> text{};
  ERR_error_string_n(code, text.data(), text.size());
  return text.data();
}

// The unique_ptr deleters free the MAC and its context on every return path, including the early
// error returns.
std::expected<std::array<std::uint8_t, 32>, std::string> hmac_sha256(SessionSecretView key,
                                                                     std::string_view message) {
  std::unique_ptr<EVP_MAC, decltype(&EVP_MAC_free)> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr),
                                                        &EVP_MAC_free);
  if (!mac) return std::unexpected(openssl_error("hmac unavailable"));
  std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> ctx(EVP_MAC_CTX_new(mac.get()),
                                                                &EVP_MAC_CTX_free);
  // This is a writable array because OSSL_PARAM_construct_utf8_string takes a non-const char
  // pointer. The size 0 lets OpenSSL take the length from the string.
  char digest[] = "SHA256";
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_end(),
  };
  std::array<std::uint8_t, 32> out{};
  std::size_t length = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(message.data());
  // A failed EVP_MAC_CTX_new is caught here, together with the three calls. The length check turns
  // anything other than a full 32-byte digest into a failure.
  if (!ctx || EVP_MAC_init(ctx.get(), key.data(), key.size(), params) != 1 ||
      EVP_MAC_update(ctx.get(), data, message.size()) != 1 ||
      EVP_MAC_final(ctx.get(), out.data(), &length, out.size()) != 1 || length != out.size()) {
    return std::unexpected(openssl_error("hmac failed"));
  }
  return out;
}

}  // namespace

std::string base64url_unpadded(std::span<const std::uint8_t> bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // The reserve is the exact unpadded length. For a 32-byte secret mac it is (128+2)/3 = 43: ten
  // full groups give 40 characters and two leftover bytes give 3. For a 16-byte nonce it is 22.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The bytes are promoted to int before shifting, so three bytes form one 24-bit value that is
    // split into four 6-bit digits.
    const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += alphabet[(n >> 6) & 63];
    out += alphabet[n & 63];
  }
  const std::size_t rest = bytes.size() - i;
  // One leftover byte (8 bits) needs two digits and two leftover bytes (16 bits) need three. No
  // "=" is appended for the missing digits.
  if (rest == 1) {
    const std::uint32_t n = bytes[i] << 16;
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
  } else if (rest == 2) {
    const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += alphabet[(n >> 6) & 63];
  }
  return out;
}

std::string confirm_mac_input(std::string_view method, std::string_view canonical_signed,
                              std::string_view expiry, std::string_view nonce) {
  std::string input;
  // The extra 4 covers the four line feeds between the five parts.
  input.reserve(confirm_domain.size() + method.size() + canonical_signed.size() + expiry.size() +
                nonce.size() + 4);
  input.append(confirm_domain).append("\n");
  input.append(method).append("\n");
  input.append(canonical_signed).append("\n");
  input.append(expiry).append("\n");
  input.append(nonce);
  return input;
}

std::expected<std::string, std::string> sign_confirm_token(SessionSecretView secret, std::string_view method,
                                                           const nlohmann::json& signed_object,
                                                           std::uint64_t expiry_ms, ConfirmNonceView nonce) {
  auto canonical = canonical_json(signed_object);
  if (!canonical) return std::unexpected(std::move(canonical.error()));
  // The same decimal expiry text is used both in the mac input and in the token, so the sidecar
  // can rebuild the input from the token alone.
  const std::string expiry = std::to_string(expiry_ms);
  // The mac covers the nonce's Base64 text, not its raw bytes.
  const std::string nonce_text = base64url_unpadded(nonce);
  const auto mac = hmac_sha256(secret, confirm_mac_input(method, *canonical, expiry, nonce_text));
  if (!mac) return std::unexpected(mac.error());

  std::string token(confirm_token_prefix);
  token.append(".").append(expiry).append(".").append(nonce_text).append(".");
  token.append(base64url_unpadded(*mac));
  return token;
}

std::expected<std::string, std::string> make_confirm_token(SessionSecretView secret, std::string_view method,
                                                           const nlohmann::json& signed_object) {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // A negative count is refused before the cast to unsigned, which would otherwise wrap it into a
  // huge expiry.
  if (since_epoch.count() < 0) return std::unexpected(std::string("system clock is before 1970"));
  const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  // For example, 1700000000000 ms plus 60000 gives an expiry of 1700000060000.
  const std::uint64_t expiry_ms = static_cast<std::uint64_t>(now_ms) + confirm_token_lifetime_ms;

  std::array<std::uint8_t, 16> nonce{};
  if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1) {
    return std::unexpected(openssl_error("the random source failed"));
  }
  return sign_confirm_token(secret, method, signed_object, expiry_ms, nonce);
}

}  // namespace tw
