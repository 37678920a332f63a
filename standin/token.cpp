/*
 * Verifies single-use confirm tokens of the form twt1.<expiry ms>.<22-character
 * nonce>.<43-character MAC>. accept first checks the shape. It then recomputes an HMAC-SHA256 over
 * a fixed label, the method, the canonical params without dryRun, confirmToken and credentials,
 * the expiry and the nonce. That MAC is compared in constant time. Only a token whose MAC matches
 * has its expiry window checked and its nonce recorded, so a forged token never enters the nonce
 * set.
 */
#include "token.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <chrono>
#include <vector>

#include "canon.h"

namespace standin {

namespace {

using nlohmann::json;

// A token's expiry may lie at most 60000 + 5000 = 65000 ms ahead of now; anything later is refused
// as malformed.
constexpr std::int64_t lifetime_ms = 60000;
constexpr std::int64_t clock_slack_ms = 5000;

bool url_safe(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool url_safe_text(std::string_view text, std::size_t length) {
  if (text.size() != length) return false;
  for (char c : text) {
    if (!url_safe(c)) return false;
  }
  return true;
}

// Unpadded base64url: a 32-byte SHA-256 MAC is 256 bits, which gives 42 full digits plus one from
// the 4 leftover bits shifted up with zeros, 43 in all, the length the last token part must have.
std::string url_safe_base64(const unsigned char* data, std::size_t size) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  unsigned int buffer = 0;
  int bits = 0;
  for (std::size_t i = 0; i < size; ++i) {
    buffer = (buffer << 8) | data[i];
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out.push_back(digits[(buffer >> bits) & 0x3F]);
    }
  }
  if (bits > 0) out.push_back(digits[(buffer << (6 - bits)) & 0x3F]);
  return out;
}

// Always yields at least one part: empty text gives one empty part, and adjacent separators give
// empty parts, which the shape check rejects.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto at = text.find(sep, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

TokenRefusal refusal(const char* reason, const std::string& text) {
  return {reason, "confirm token refused: " + text};
}

}  // namespace

std::int64_t unix_ms_now() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::optional<TokenRefusal> TokenLedger::accept(std::string_view method, const json& params,
                                                std::int64_t now_ms) {
  const auto found = params.find("confirmToken");
  if (found == params.end() || !found->is_string()) {
    return refusal("missing", "this change needs a confirm token (run it as a dry run first)");
  }
  const std::string& token = found->get_ref<const std::string&>();

  // The expiry must be 1 to 15 decimal digits with no leading zero, so the later stoll neither
  // throws nor overflows; 15 digits stay well inside int64.
  const auto parts = split(token, '.');
  const bool shaped = parts.size() == 4 && parts[0] == "twt1" && !parts[1].empty() && parts[1].size() <= 15 &&
                      parts[1][0] != '0' &&
                      parts[1].find_first_not_of("0123456789") == std::string_view::npos &&
                      url_safe_text(parts[2], 22) && url_safe_text(parts[3], 43);
  if (!shaped) return refusal("malformed", "not a confirm token");

  json signed_params = params;
  for (const char* member : {"dryRun", "confirmToken", "credentials"}) signed_params.erase(member);
  const auto canonical = canonical_text(signed_params);
  if (!canonical) return refusal("malformed", "the parameters hold a number that cannot be signed");

  std::string input = "tidewarden-confirm-v1\n";
  input.append(method).append("\n").append(*canonical).append("\n");
  input.append(parts[1]).append("\n").append(parts[2]);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int mac_size = 0;
  if (HMAC(EVP_sha256(), secret_.data(), static_cast<int>(secret_.size()),
           reinterpret_cast<const unsigned char*>(input.data()), input.size(), mac, &mac_size) == nullptr) {
    return refusal("mismatch", "the token could not be checked");
  }
  const std::string expected = url_safe_base64(mac, mac_size);
  if (expected.size() != parts[3].size() ||
      CRYPTO_memcmp(expected.data(), parts[3].data(), expected.size()) != 0) {
    return refusal("mismatch", "it was not made for this change in this session");
  }

  const std::int64_t expiry = std::stoll(std::string(parts[1]));
  if (expiry <= now_ms) return refusal("expired", "it has expired; confirm the change again");
  if (expiry > now_ms + lifetime_ms + clock_slack_ms) {
    return refusal("malformed", "its expiry lies further ahead than a token lives");
  }

  // Only a token that passed every check reaches here; inserting under the mutex lets exactly one
  // of two concurrent uses of the same nonce through.
  std::lock_guard lock(mutex_);
  if (!used_nonces_.insert(std::string(parts[2])).second) {
    return refusal("reused", "it was already used; confirm the change again");
  }
  return std::nullopt;
}

}  // namespace standin
