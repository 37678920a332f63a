/*
 * Turns a nlohmann JSON value into its canonical text by a recursive walk. write dispatches on the
 * value's type, write_string escapes strings, arrays keep their order, and objects have their
 * members sorted with compare_utf16_keys before writing. The first failure stops the walk and is
 * kept in error_, and run then returns that message instead of the half-built text. decode_utf8
 * and utf16_rank are shared by the string writer, which rejects invalid UTF-8, and by the key
 * comparison, which orders keys as UTF-16 code units would. Both canonical_json overloads run the
 * same writer template on a fresh instance.
 */
#include "core/canonical_json.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tw {

namespace {

constexpr std::string_view unsupported_error = "canonical: value has no JSON form";

// One step of a left-to-right UTF-8 decode: a whole valid sequence, or one stray byte.
struct Utf8Step {
  char32_t code_point = 0;
  std::size_t length = 1;
  bool valid = false;
};

// Reads the character starting at byte `at`, which must lie inside text. Lead bytes 0xC2..0xDF,
// 0xE0..0xEF and 0xF0..0xF4 announce 2, 3 or 4 bytes. Any other lead byte, a sequence cut off by
// the end of text, or a follow byte not of the form 10xxxxxx gives a one-byte invalid step that
// carries the lead byte.
Utf8Step decode_utf8(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1, true};

  std::size_t length = 0;
  char32_t code_point = 0;
  char32_t smallest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code_point = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code_point = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code_point = lead & 0x07, smallest = 0x10000;
  } else {
    return {lead, 1, false};
  }
  if (at + length > text.size()) return {lead, 1, false};
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    if ((next & 0xC0) != 0x80) return {lead, 1, false};
    code_point = (code_point << 6) | (next & 0x3F);
  }
  // Overlong forms (below smallest), values past U+10FFFF and UTF-16 surrogates are invalid.
  // Example: E2 82 AC builds 0x2, then 0x82, then 0x20AC, which is at least 0x800, so the result
  // is a valid 3-byte step for U+20AC.
  const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
  if (code_point < smallest || code_point > 0x10FFFF || surrogate) return {lead, 1, false};
  return {code_point, length, true};
}

// Position of a character in UTF-16 order. Above U+FFFF a character starts with a high
// surrogate (0xD800..0xDBFF), which sorts below U+E000..U+FFFF; stray bytes sort last.
std::uint32_t utf16_rank(const Utf8Step& step) {
  // Invalid bytes land at 0x200000 plus the byte, above every valid rank. U+E000..U+FFFF are
  // lifted by 0x110000 past the largest code point, so characters above U+FFFF, kept as they are,
  // sort before them. Example: U+FFFF ranks 0x11FFFF, while U+10000 ranks 0x10000.
  if (!step.valid) return 0x200000u + step.code_point;
  const std::uint32_t cp = step.code_point;
  if (cp < 0xE000) return cp;
  if (cp <= 0xFFFF) return cp + 0x110000u;
  return cp;
}

template <typename Json>
class CanonicalWriter {
 public:
  // The error is copied into an owned string because error_ only views one of the constant
  // messages.
  std::expected<std::string, std::string> run(const Json& value) {
    if (!write(value)) return std::unexpected(std::string(error_));
    return std::move(out_);
  }

 private:
  // Records the message and returns false, so a writer can end with return fail(...) and every
  // caller passes the false upward unchanged.
  bool fail(std::string_view error) {
    error_ = error;
    return false;
  }

  bool write(const Json& value) {
    using V = nlohmann::detail::value_t;
    switch (value.type()) {
      case V::null: out_ += "null"; return true;
      case V::boolean: out_ += value.template get<bool>() ? "true" : "false"; return true;
      case V::number_integer: {
        const auto n = value.template get<std::int64_t>();
        // Integers beyond plus or minus 2^53 - 1 are refused even though they fit in 64 bits.
        // Example: 9007199254740992 fails, while -9007199254740991 is written.
        if (n < -max_safe_integer || n > max_safe_integer) return fail(canonical_number_error);
        out_ += std::to_string(n);
        return true;
      }
      case V::number_unsigned: {
        const auto n = value.template get<std::uint64_t>();
        // The library keeps non-negative parsed integers as unsigned, so the same upper bound is
        // checked here.
        if (n > static_cast<std::uint64_t>(max_safe_integer)) return fail(canonical_number_error);
        out_ += std::to_string(n);
        return true;
      }
      // Every floating-point value is refused, even 1.0.
      case V::number_float: return fail(canonical_number_error);
      case V::string: return write_string(value.template get_ref<const std::string&>());
      case V::array: return write_array(value);
      case V::object: return write_object(value);
      case V::binary:
      case V::discarded: break;
    }
    return fail(unsupported_error);
  }

  bool write_string(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out_ += '"';
    std::size_t at = 0;
    while (at < text.size()) {
      const auto c = static_cast<unsigned char>(text[at]);
      if (c >= 0x80) {
        const Utf8Step step = decode_utf8(text, at);
        if (!step.valid) return fail(canonical_utf8_error);
        out_.append(text.substr(at, step.length));
        at += step.length;
        continue;
      }
      switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\b': out_ += "\\b"; break;
        case '\t': out_ += "\\t"; break;
        case '\n': out_ += "\\n"; break;
        case '\f': out_ += "\\f"; break;
        case '\r': out_ += "\\r"; break;
        default:
          if (c < 0x20) {
            out_ += "\\u00";
            out_ += hex[c >> 4];
            out_ += hex[c & 0x0F];
          } else {
            out_ += static_cast<char>(c);
          }
      }
      ++at;
    }
    out_ += '"';
    return true;
  }

  bool write_array(const Json& value) {
    out_ += '[';
    bool first = true;
    for (const auto& element : value) {
      if (!first) out_ += ',';
      first = false;
      if (!write(element)) return false;
    }
    out_ += ']';
    return true;
  }

  // Sorts pointers to the keys and values instead of copies, so value must outlive this call. The
  // object's own member order, such as ordered_json's insertion order, has no effect on the
  // output.
  bool write_object(const Json& value) {
    using Member = std::pair<const std::string*, const Json*>;
    std::vector<Member> members;
    members.reserve(value.size());
    for (auto it = value.begin(); it != value.end(); ++it) members.emplace_back(&it.key(), &it.value());
    std::sort(members.begin(), members.end(),
              [](const Member& a, const Member& b) { return compare_utf16_keys(*a.first, *b.first) < 0; });

    out_ += '{';
    bool first = true;
    for (const auto& [key, member] : members) {
      if (!first) out_ += ',';
      first = false;
      // Keys go through the same writer as string values, so a key with invalid UTF-8 fails the
      // whole value.
      if (!write_string(*key)) return false;
      out_ += ':';
      if (!write(*member)) return false;
    }
    out_ += '}';
    return true;
  }

  std::string out_;
  std::string_view error_;
};

}  // namespace

// Walks both strings one character at a time and returns at the first differing rank. Equal ASCII
// bytes are skipped without decoding. Invalid bytes are stepped over one at a time and compared by
// their byte value.
std::strong_ordering compare_utf16_keys(std::string_view a, std::string_view b) {
  std::size_t ia = 0;
  std::size_t ib = 0;
  while (ia < a.size() && ib < b.size()) {
    // Equal leading bytes decode alike, so only the first differing character matters.
    if (a[ia] == b[ib] && static_cast<unsigned char>(a[ia]) < 0x80) {
      ++ia, ++ib;
      continue;
    }
    const Utf8Step sa = decode_utf8(a, ia);
    const Utf8Step sb = decode_utf8(b, ib);
    const std::uint32_t ra = utf16_rank(sa);
    const std::uint32_t rb = utf16_rank(sb);
    // Example: U+1F600 (rank 0x1F600) against U+FF01 (rank 0x11FF01) returns less, though its code
    // point is larger.
    if (ra != rb) return ra <=> rb;
    ia += sa.length;
    ib += sb.length;
  }
  // When one key runs out first, the shorter is less. For "ab" and "abc" the loop ends with 0
  // bytes left against 1, so "ab" comes first.
  return (a.size() - ia) <=> (b.size() - ib);
}

// Each call uses a fresh writer, so no output or error carries over between calls.
std::expected<std::string, std::string> canonical_json(const nlohmann::json& value) {
  return CanonicalWriter<nlohmann::json>{}.run(value);
}

std::expected<std::string, std::string> canonical_json(const nlohmann::ordered_json& value) {
  return CanonicalWriter<nlohmann::ordered_json>{}.run(value);
}

}  // namespace tw
