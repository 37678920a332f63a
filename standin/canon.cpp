/*
 * Turns a JSON value into one exact compact text. put_value walks the value recursively,
 * put_string escapes each string, and object members are reordered by their to_utf16 keys. Any
 * float, or any integer outside the safe range, makes the whole walk fail, and canonical_text then
 * returns nothing instead of partial text.
 */
#include "canon.h"

#include <cstdio>
#include <map>

namespace standin {

namespace {

using nlohmann::json;

// 2^53 - 1 is 9007199254740991, the largest integer a double holds exactly, so 9007199254740992 is
// refused.
constexpr long long safe_limit = (1LL << 53) - 1;

// Parsed JSON strings are valid UTF-8 (the parser refuses anything else).
std::u16string to_utf16(const std::string& utf8) {
  std::u16string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    char32_t cp = b0;
    int extra = 0;
    // The lead byte sets how many continuation bytes follow and keeps its own payload bits. For
    // example, "é" is C3 A9: cp starts as 0x03, then (0x03 << 6) | 0x29 gives 0xE9.
    if (b0 >= 0xF0)
      cp = b0 & 0x07, extra = 3;
    else if (b0 >= 0xE0)
      cp = b0 & 0x0F, extra = 2;
    else if (b0 >= 0xC0)
      cp = b0 & 0x1F, extra = 1;
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    i += 1 + extra;
    // Code points above 0xFFFF become a surrogate pair. For example, U+1F600 leaves 0xF600, which
    // gives 0xD83D and then 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 | (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 | (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

void put_string(std::string& out, const std::string& s) {
  out.push_back('"');
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    // Only the quote, the backslash and bytes below 0x20 are escaped. Bytes from 0x80 up are
    // copied raw, so non-ASCII text stays UTF-8.
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (c == 0x08) {
      out += "\\b";
    } else if (c == 0x09) {
      out += "\\t";
    } else if (c == 0x0A) {
      out += "\\n";
    } else if (c == 0x0C) {
      out += "\\f";
    } else if (c == 0x0D) {
      out += "\\r";
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out.push_back(ch);
    }
  }
  out.push_back('"');
}

bool put_value(std::string& out, const json& v) {
  if (v.is_null()) {
    out += "null";
  } else if (v.is_boolean()) {
    out += v.get<bool>() ? "true" : "false";
  } else if (v.is_number_unsigned()) {
    const auto n = v.get<unsigned long long>();
    if (n > static_cast<unsigned long long>(safe_limit)) return false;
    out += std::to_string(n);
  } else if (v.is_number_integer()) {
    const auto n = v.get<long long>();
    if (n > safe_limit || n < -safe_limit) return false;
    out += std::to_string(n);
  } else if (v.is_number()) {
    return false;  // any float, also 1.0
  } else if (v.is_string()) {
    put_string(out, v.get_ref<const std::string&>());
  } else if (v.is_array()) {
    out.push_back('[');
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i > 0) out.push_back(',');
      if (!put_value(out, v[i])) return false;
    }
    out.push_back(']');
  } else if (v.is_object()) {
    // std::u16string compares char16_t units as unsigned numbers: exactly UTF-16 order.
    std::map<std::u16string, std::pair<const std::string*, const json*>> sorted;
    // This order can differ from code point order: U+FF61 sorts after U+1F600, because the pair's
    // first unit 0xD83D is lower than 0xFF61.
    for (auto it = v.begin(); it != v.end(); ++it) sorted[to_utf16(it.key())] = {&it.key(), &it.value()};
    out.push_back('{');
    bool first = true;
    for (const auto& [unused, entry] : sorted) {
      if (!first) out.push_back(',');
      first = false;
      put_string(out, *entry.first);
      out.push_back(':');
      if (!put_value(out, *entry.second)) return false;
    }
    out.push_back('}');
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> canonical_text(const json& value) {
  std::string out;
  if (!put_value(out, value)) return std::nullopt;
  return out;
}

}  // namespace standin
