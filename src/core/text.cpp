/*
 * Walks UTF-8 text one character at a time, where a well-formed sequence is one character and a
 * byte that starts none is a character of its own, to trim, count and cut by character and to
 * check display names. Every walk steps by char_length, so every result ends on a character
 * boundary.
 */
#include "core/text.h"

#include "core/utf8.h"

namespace tw {

namespace {

// Length of the character at `at`: a well-formed sequence, or one stray byte.
std::size_t char_length(std::string_view text, std::size_t at) {
  const std::size_t length = utf8_sequence_length(text, at);
  return length == 0 ? 1 : length;
}

char32_t char_at(std::string_view text, std::size_t at, std::size_t length) {
  // A stray byte reads as U+FFFD, which is neither white space nor a control character, so
  // trimming keeps it and display names accept it.
  return utf8_sequence_length(text, at) == 0 ? char32_t{0xFFFD} : utf8_code_point(text, at, length);
}

}  // namespace

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_control_char(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

std::string_view trim_white_space(std::string_view text) {
  // begin is the byte of the first non-white character and end the byte after the last one; "  ab"
  // followed by U+3000 gives begin 2, end 4.
  std::size_t begin = 0;
  std::size_t end = 0;
  bool seen = false;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = char_length(text, at);
    if (!is_white_space(char_at(text, at, length))) {
      if (!seen) begin = at;
      seen = true;
      end = at + length;
    }
    at += length;
  }
  return seen ? text.substr(begin, end - begin) : std::string_view();
}

std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); at += char_length(text, at)) ++count;
  return count;
}

std::string_view first_scalars(std::string_view text, std::size_t n) {
  std::size_t at = 0;
  for (std::size_t taken = 0; at < text.size() && taken < n; ++taken) at += char_length(text, at);
  return text.substr(0, at);
}

std::string_view last_scalars(std::string_view text, std::size_t n) {
  const std::size_t total = scalar_count(text);
  if (total <= n) return text;
  std::size_t at = 0;
  // Skips total - n characters from the front, so stray bytes count as they do in scalar_count:
  // "héllo" with n 2 skips h, é and l to byte 4, leaving "lo".
  for (std::size_t skipped = 0; skipped < total - n; ++skipped) at += char_length(text, at);
  return text.substr(at);
}

std::optional<std::string> checked_display_name(std::string_view text, std::size_t max_chars) {
  const std::string_view trimmed = trim_white_space(text);
  std::size_t count = 0;
  for (std::size_t at = 0; at < trimmed.size();) {
    const std::size_t length = char_length(trimmed, at);
    // U+0085 is trimmed at the ends as white space but refused inside, since it is also a C1
    // control character.
    if (is_control_char(char_at(trimmed, at, length))) return std::nullopt;
    ++count;
    at += length;
  }
  if (count == 0 || count > max_chars) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace tw
