// TEMPORARY: stands in for canonical_json.cpp until that lands; delete this file then.
#include "canonical_json.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tw {

namespace {

// 2^53 − 1, the largest integer a double holds exactly; integers past it on either side are
// refused.
constexpr std::uint64_t kMaxSafe = 9007199254740991ULL;

// Decodes the UTF-8 key into UTF-16 code units and splits code points above U+FFFF into a
// surrogate pair. A lead byte whose sequence would run past the end of the string is kept as one
// unit with its own value.
std::vector<std::uint16_t> utf16_units(const std::string& s) {
  std::vector<std::uint16_t> out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t i = 0, n = s.size();
  while (i < n) {
    unsigned c = p[i];
    std::uint32_t cp = c;
    std::size_t len = 1;
    if (c >= 0xF0 && i + 3 < n) {
      cp = ((c & 0x07u) << 18) | ((p[i + 1] & 0x3Fu) << 12) | ((p[i + 2] & 0x3Fu) << 6) | (p[i + 3] & 0x3Fu);
      len = 4;
    } else if (c >= 0xE0 && i + 2 < n) {
      cp = ((c & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
      len = 3;
    } else if (c >= 0xC0 && i + 1 < n) {
      cp = ((c & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu);
      len = 2;
    }
    // Example: U+1F600 gives 0xF600 after the subtraction, so the pair is 0xD800 + 0x3D = 0xD83D
    // and 0xDC00 + 0x200 = 0xDE00.
    if (cp > 0xFFFF) {
      cp -= 0x10000;
      out.push_back(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<std::uint16_t>(cp));
    }
    i += len;
  }
  return out;
}

// Only the quote, the backslash and bytes below 0x20 are escaped. Every other byte, UTF-8
// included, is copied as is, so the same string always gives the same text.
void write_string(std::string& out, const std::string& s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0x0F];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

bool write_value(std::string& out, const nlohmann::json& v) {
  using T = nlohmann::json::value_t;
  switch (v.type()) {
    case T::null:
      out += "null";
      return true;
    case T::boolean:
      out += v.get<bool>() ? "true" : "false";
      return true;
    case T::number_unsigned: {
      auto u = v.get<std::uint64_t>();
      if (u > kMaxSafe) return false;
      out += std::to_string(u);
      return true;
    }
    case T::number_integer: {
      auto i = v.get<std::int64_t>();
      if (i < -static_cast<std::int64_t>(kMaxSafe) || i > static_cast<std::int64_t>(kMaxSafe)) return false;
      out += std::to_string(i);
      return true;
    }
    case T::string:
      write_string(out, v.get_ref<const std::string&>());
      return true;
    case T::array: {
      out += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ',';
        first = false;
        if (!write_value(out, e)) return false;
      }
      out += ']';
      return true;
    }
    case T::object: {
      // The json object's own order is std::string byte order, which differs from UTF-16 order for
      // keys past U+FFFF. By bytes U+FF61 sorts before U+1F600, but here it sorts after, because
      // the surrogate 0xD83D is below 0xFF61.
      std::vector<std::pair<std::vector<std::uint16_t>, nlohmann::json::const_iterator>> members;
      for (auto it = v.begin(); it != v.end(); ++it) members.emplace_back(utf16_units(it.key()), it);
      std::sort(members.begin(), members.end(),
                [](const auto& a, const auto& b) { return a.first < b.first; });
      out += '{';
      bool first = true;
      for (const auto& [units, it] : members) {
        if (!first) out += ',';
        first = false;
        write_string(out, it.key());
        out += ':';
        if (!write_value(out, it.value())) return false;
      }
      out += '}';
      return true;
    }
    default:
      return false;  // floating point, binary, discarded
  }
}

}  // namespace

std::expected<std::string, std::string> canonical_json(const nlohmann::json& value) {
  std::string out;
  // A failure anywhere, even deep in an array, discards the partly written text. Floats and binary
  // values get the same safe-integer message.
  if (!write_value(out, value)) {
    return std::unexpected(std::string("canonical: only safe integers are allowed as numbers"));
  }
  return out;
}

}  // namespace tw
