// Character-level helpers over UTF-8 text: Unicode white space, control characters, and
// counting and cutting by Unicode scalar values rather than bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// The Unicode White_Space property.
bool is_white_space(char32_t c);
// C0 and C1 control characters and DEL.
bool is_control_char(char32_t c);

// The text without Unicode white space at either end. A stray byte counts as a character
// that is not white space.
std::string_view trim_white_space(std::string_view text);

// Unicode scalar values in the text; a stray byte counts as one.
std::size_t scalar_count(std::string_view text);

// The last `n` scalar values of the text (the whole text when it has no more).
std::string_view last_scalars(std::string_view text, std::size_t n);
// The first `n` scalar values of the text.
std::string_view first_scalars(std::string_view text, std::size_t n);

// A display name as the user typed it: trimmed; 1 to max_chars characters, none of them a
// control character. None otherwise.
std::optional<std::string> checked_display_name(std::string_view text, std::size_t max_chars);

}  // namespace tw
