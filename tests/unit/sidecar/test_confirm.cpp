/*
 * Tests confirmation tokens of the form twt1.<expiry ms>.<nonce>.<mac>. The MAC is HMAC-SHA-256
 * over confirm_mac_input, and both the nonce and the MAC use base64url_unpadded.
 * sign_confirm_token is checked against fixed vectors. make_confirm_token is checked against its
 * own output, by decoding the nonce and signing again. A token can only be made when the signed
 * object has a canonical JSON form. decode_base64url and split_dots are local helpers for taking a
 * token apart.
 */
#include "sidecar/confirm.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Builds a 32-byte secret by calling byte with each index from 0 to 31; the capture-free lambdas
// below convert to this function pointer.
std::array<std::uint8_t, 32> secret_filled(std::uint8_t (*byte)(int)) {
  std::array<std::uint8_t, 32> out{};
  for (int i = 0; i < 32; ++i) out[i] = byte(i);
  return out;
}

// Same for the 16-byte nonce, indices 0 to 15.
std::array<std::uint8_t, 16> nonce_filled(std::uint8_t (*byte)(int)) {
  std::array<std::uint8_t, 16> out{};
  for (int i = 0; i < 16; ++i) out[i] = byte(i);
  return out;
}

// Vectors computed outside this code base (HMAC-SHA-256 of the documented mac input).
struct TokenVector {
  const char* name;
  std::array<std::uint8_t, 32> secret;
  std::string method;
  std::string signed_object;  // JSON text, in any member order
  std::uint64_t expiry_ms;
  std::array<std::uint8_t, 16> nonce;
  std::string token;
};

// The tokens are fixed expected outputs; the rows vary the secret, method, member order and
// non-ASCII text to pin the exact signing input.
std::vector<TokenVector> token_vectors() {
  const auto counting = [](int i) { return static_cast<std::uint8_t>(i); };
  return {
      {"listing_set_empty_args", secret_filled(counting), "listing.set", R"({"project":"/p","args":{}})",
       1700000000000, nonce_filled(counting),
       "twt1.1700000000000.AAECAwQFBgcICQoLDA0ODw.KeXIogo4fxGfgNKj-mDQ3wVSfKy4Dwg4p6GNfC9MYrc"},
      {"project_init", secret_filled([](int) { return std::uint8_t{0xA5}; }), "project.init",
       R"({"project":"/home/ana/Games/Harbor Lights","args":{"profile":"game"}})", 1767225600000,
       nonce_filled([](int) { return std::uint8_t{0xFF}; }),
       "twt1.1767225600000._____________________w.SrNt_hMsUuV1h3ACTOvCYHWz67WROa0gwEE2bbsDwPE"},
      {"store_only_virtual_non_ascii", secret_filled(counting), "listing.set",
       R"({"virtual":{"play":{"packageName":"com.tidewarden.demo.kelp"},"name":"com.tidewarden.demo.kelp"},
           "args":{"store":"play","lang":"tr-TR",
                   "fields":{"title":"Kelp Forest Rush \u2013 Ocean Runner"}}})",
       1767225600000, nonce_filled([](int i) { return static_cast<std::uint8_t>(0x10 * i); }),
       "twt1.1767225600000.ABAgMEBQYHCAkKCwwNDg8A.HiowcGmv4T7KfRRs3LUQIQlpz1Td0QJcKSU29SyfJBk"},
  };
}

TEST(ConfirmToken, SignsTheKnownVectors) {
  for (const auto& v : token_vectors()) {
    SCOPED_TRACE(v.name);
    // The object is parsed from text, so a member order that differs from the canonical one must
    // still give the expected token.
    const auto token =
        tw::sign_confirm_token(v.secret, v.method, json::parse(v.signed_object), v.expiry_ms, v.nonce);
    ASSERT_TRUE(token.has_value()) << token.error();
    EXPECT_EQ(*token, v.token);
  }
}

TEST(ConfirmToken, MacInputIsFiveLinesWithoutTrailingLineFeed) {
  // The lines are the version tag, the method, the canonical object text, the decimal expiry and
  // the nonce text, joined by line feeds with none after the last.
  EXPECT_EQ(tw::confirm_mac_input("listing.set", R"({"args":{},"project":"/p"})", "1700000000000",
                                  "AAECAwQFBgcICQoLDA0ODw"),
            "tidewarden-confirm-v1\nlisting.set\n{\"args\":{},\"project\":\"/p\"}\n1700000000000\n"
            "AAECAwQFBgcICQoLDA0ODw");
}

TEST(ConfirmToken, Base64UrlIsUnpaddedWithTheUrlAlphabet) {
  // Unpadded base64url: a group of 1, 2 or 3 bytes gives 2, 3 or 4 characters, and '-' and '_'
  // take the places of '+' and '/'.
  const struct {
    std::vector<std::uint8_t> bytes;
    std::string text;
  } cases[] = {
      {{}, ""},
      {{'f'}, "Zg"},
      {{'f', 'o'}, "Zm8"},
      {{'f', 'o', 'o'}, "Zm9v"},
      {{'f', 'o', 'o', 'b'}, "Zm9vYg"},
      {{0xFB, 0xFF}, "-_8"},
      {{0xFB, 0xEF, 0xBE}, "----"},
      {{0xFF, 0xFF, 0xFF}, "____"},
  };
  for (const auto& c : cases) EXPECT_EQ(tw::base64url_unpadded(c.bytes), c.text);
}

// Reads 6 bits per character and emits a byte each time 8 bits have gathered; trailing bits under
// 8 are dropped, as unpadded input needs. For "Zg", the values 25 and 32 give bits 1632 over 12
// bits, so one byte, 1632 >> 4 = 102, the letter f. A character outside the alphabet gives
// nullopt.
std::optional<std::vector<std::uint8_t>> decode_base64url(const std::string& text) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::vector<std::uint8_t> out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const auto at = alphabet.find(c);
    if (at == std::string::npos) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(at);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<std::uint8_t>((bits >> count) & 0xFF));
    }
  }
  return out;
}

// Splits at every dot and keeps empty parts, so "a..b" gives three parts and "" gives one.
std::vector<std::string> split_dots(const std::string& text) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == '.')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

TEST(ConfirmToken, FreshTokenExpiresInSixtySecondsAndSignsWhatItSays) {
  const auto secret = secret_filled([](int i) { return static_cast<std::uint8_t>(255 - i); });
  const json signed_object = {{"args", {{"percent", 50}}}, {"project", "/games/kelp"}};
  const auto ms_now = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };

  const auto before = ms_now();
  // Reading the clock on both sides bounds the expiry: it must lie 60000 ms after some moment
  // inside the call.
  const auto token = tw::make_confirm_token(secret, "owner.play_rollout", signed_object);
  const auto after = ms_now();
  ASSERT_TRUE(token.has_value()) << token.error();

  const auto parts = split_dots(*token);
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(parts[0], "twt1");
  const auto expiry = std::stoull(parts[1]);
  EXPECT_GE(expiry, static_cast<std::uint64_t>(before) + 60000);
  EXPECT_LE(expiry, static_cast<std::uint64_t>(after) + 60000);
  // The lengths follow from the encoding: 16 nonce bytes take 22 characters and 32 MAC bytes take
  // 43. With 4 for twt1, 13 expiry digits and three dots, the token is 85 long.
  EXPECT_EQ(parts[1].size(), 13u);
  EXPECT_EQ(parts[2].size(), 22u);
  EXPECT_EQ(parts[3].size(), 43u);
  EXPECT_EQ(token->find('='), std::string::npos);
  EXPECT_EQ(token->size(), 85u);

  const auto nonce = decode_base64url(parts[2]);
  ASSERT_TRUE(nonce.has_value());
  ASSERT_EQ(nonce->size(), 16u);
  std::array<std::uint8_t, 16> nonce_bytes{};
  std::copy(nonce->begin(), nonce->end(), nonce_bytes.begin());
  // Signing again with the decoded nonce and the same expiry must reproduce the token, which shows
  // the nonce part is the nonce that was signed.
  const auto again = tw::sign_confirm_token(secret, "owner.play_rollout", signed_object, expiry, nonce_bytes);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *token);

  const auto other = tw::make_confirm_token(secret, "owner.play_rollout", signed_object);
  ASSERT_TRUE(other.has_value());
  EXPECT_NE(split_dots(*other)[2], parts[2]) << "every token draws its own nonce";
}

TEST(ConfirmToken, RefusesASignedObjectThatHasNoCanonicalForm) {
  const auto secret = secret_filled([](int i) { return static_cast<std::uint8_t>(i); });
  // A fraction and 2^53, one past the largest safe integer 2^53 - 1, both have no canonical form,
  // so no token is made.
  for (const char* text :
       {R"({"args":{"percent":0.5},"project":"/p"})", R"({"args":{"n":9007199254740992},"project":"/p"})"}) {
    const auto token = tw::make_confirm_token(secret, "owner.play_rollout", json::parse(text));
    ASSERT_FALSE(token.has_value());
    EXPECT_EQ(token.error(), "canonical: only safe integers are allowed as numbers");
  }
}

}  // namespace
