// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tw {

// Length (1 to 4) of the well-formed sequence starting at `at`, or 0 when there is none.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

// The code point of the well-formed sequence starting at `at` (see utf8_sequence_length).
char32_t utf8_code_point(std::string_view text, std::size_t at, std::size_t length);

bool is_valid_utf8(std::string_view text);

// The text with every ill-formed sequence (its longest valid-looking prefix) replaced by
// one U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace tw
