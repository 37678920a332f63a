#include "core/utf8.h"

namespace tw {
namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// What a lead byte promises: the sequence's length (0 for a byte that cannot start one) and
// the range of the second byte, which rules out overlong forms, surrogates and code points
// above U+10FFFF.
struct Lead {
  std::size_t length = 0;
  int low = 0x80, high = 0xBF;
};

Lead lead_of(unsigned char byte) {
  if (byte < 0x80) return {1};
  if (byte >= 0xC2 && byte <= 0xDF) return {2};
  if (byte >= 0xE0 && byte <= 0xEF) return {3, byte == 0xE0 ? 0xA0 : 0x80, byte == 0xED ? 0x9F : 0xBF};
  if (byte >= 0xF0 && byte <= 0xF4) return {4, byte == 0xF0 ? 0x90 : 0x80, byte == 0xF4 ? 0x8F : 0xBF};
  return {};
}

// How many bytes from `at` follow the lead byte's promise (at least 1 when there is a byte).
std::size_t valid_prefix(std::string_view text, std::size_t at, const Lead& lead) {
  std::size_t i = 1;
  for (; i < lead.length && at + i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[at + i]);
    if (i == 1 ? (b < lead.low || b > lead.high) : !is_continuation(b)) break;
  }
  return i;
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
  const Lead lead = lead_of(static_cast<unsigned char>(text[at]));
  if (lead.length == 0) return 0;
  return valid_prefix(text, at, lead) == lead.length ? lead.length : 0;
}

char32_t utf8_code_point(std::string_view text, std::size_t at, std::size_t length) {
  const auto byte = [&](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(text[at + i]));
  };
  switch (length) {
    case 1:
      return byte(0);
    case 2:
      return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3:
      return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default:
      return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
  }
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8_sequence_length(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string lossy_utf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t at = 0; at < in.size();) {
    const Lead lead = lead_of(static_cast<unsigned char>(in[at]));
    // A broken sequence (its longest valid-looking prefix) becomes one replacement character.
    const std::size_t taken = lead.length == 0 ? 1 : valid_prefix(in, at, lead);
    if (taken == lead.length) out.append(in.substr(at, taken));
    else out += "\xEF\xBF\xBD";
    at += taken;
  }
  return out;
}

}  // namespace tw
