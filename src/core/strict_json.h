// A strict reader of JSON records: every member has one JSON type and width, a member named
// twice is refused, unknown members are ignored. Reasons read like "missing field `rule`",
// "duplicate field `rule`", "invalid type: string \"x\", expected struct Evidence",
// "invalid value: integer `300`, expected u8". The workspace's records and the AI fix's
// findings both read through it, so their reasons are worded alike.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/str_cat.h"

namespace tw::strict {

using OJson = nlohmann::ordered_json;
template <class T>
using Read = std::expected<T, std::string>;

// What was found, for "invalid type" reasons: "null", "integer `3`", "string \"x\"", "map" ...
std::string describe(const OJson& value);
std::unexpected<std::string> invalid_type(const OJson& value, std::string_view expected);

Read<std::string> text(const OJson& value);
// Null reads as none.
Read<std::optional<std::string>> optional_text(const OJson& value);
Read<bool> boolean(const OJson& value);

// The width's own name in reasons ("u8", "u32", "i32", "u64").
template <class Int>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<Int, std::uint8_t>) return "u8";
  else if constexpr (std::is_same_v<Int, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<Int, std::int32_t>) return "i32";
  else if constexpr (std::is_same_v<Int, std::uint64_t>) return "u64";
  else static_assert(sizeof(Int) == 0, "no reason text for this integer width");
}

// A JSON integer that fits the width; a fraction or any other value is refused.
template <class Int>
Read<Int> integer(const OJson& value) {
  using Limits = std::numeric_limits<Int>;
  const auto out_of_range = [](auto number) {
    return std::unexpected(str_cat("invalid value: integer `", number, "`, expected ", integer_name<Int>()));
  };
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(Limits::max())) return out_of_range(number);
    return static_cast<Int>(number);
  }
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number < 0 ? (!Limits::is_signed || number < static_cast<std::int64_t>(Limits::min()))
                   : static_cast<std::uint64_t>(number) > static_cast<std::uint64_t>(Limits::max())) {
      return out_of_range(number);
    }
    return static_cast<Int>(number);
  }
  return invalid_type(value, integer_name<Int>());
}

inline Read<std::uint64_t> u64(const OJson& value) { return integer<std::uint64_t>(value); }

template <class T, class ReadElement>
Read<std::vector<T>> list(const OJson& value, ReadElement read_element) {
  if (!value.is_array()) return invalid_type(value, "a sequence");
  std::vector<T> out;
  out.reserve(value.size());
  for (const auto& element : value) {
    auto decoded = read_element(element);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    out.push_back(std::move(*decoded));
  }
  return out;
}

inline Read<std::vector<std::string>> text_list(const OJson& value) { return list<std::string>(value, text); }

enum class Presence { required, optional };
inline constexpr Presence kRequired = Presence::required;
inline constexpr Presence kOptional = Presence::optional;

// Whether a record may also be written as an array of its members in declaration order.
enum class Shape { object_only, object_or_array };

// One member of a record: its JSON name, whether it must be there, and how to read it into
// the record being built (a reason on failure).
struct Field {
  std::string_view name;
  Presence presence;
  std::function<std::optional<std::string>(const OJson&)> read;
};

template <class T, class Reader>
Field member(std::string_view name, Presence presence, T& target, Reader reader) {
  return {name, presence, [&target, reader](const OJson& value) -> std::optional<std::string> {
            auto decoded = reader(value);
            if (!decoded) return std::move(decoded.error());
            target = std::move(*decoded);
            return std::nullopt;
          }};
}

// Reads the members of one record named `record` in the reasons; absent optional members keep
// what the target already holds. The first problem in document order wins, then the first
// missing member. An array (where the shape allows it) is read positionally; more elements
// than members, or too few for the required ones, are refused.
std::optional<std::string> read_record(const OJson& value, std::string_view record, std::span<const Field> fields,
                                       Shape shape = Shape::object_only);

}  // namespace tw::strict
