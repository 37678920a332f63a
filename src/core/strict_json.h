// A strict reader of JSON records: every member has one JSON type and width, a member named
// twice is refused, unknown members are ignored. Reasons read like "missing field `rule`",
// "duplicate field `rule`", "invalid type: string \"x\", expected struct Evidence".
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
Read<std::uint64_t> u64(const OJson& value);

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

// One member of a record: its JSON name, whether it must be there, and how to read it into
// the record being built (a reason on failure).
struct Field {
  std::string_view name;
  bool required;
  std::function<std::optional<std::string>(const OJson&)> read;
};

template <class T, class Reader>
Field member(std::string_view name, bool required, T& target, Reader reader) {
  return {name, required, [&target, reader](const OJson& value) -> std::optional<std::string> {
            auto decoded = reader(value);
            if (!decoded) return std::move(decoded.error());
            target = std::move(*decoded);
            return std::nullopt;
          }};
}

// Reads the members of one JSON object named `record` in the reasons; absent optional members
// keep what the target already holds. The first problem in document order wins, then the
// first missing member.
std::optional<std::string> read_record(const OJson& value, std::string_view record, std::span<const Field> fields);

}  // namespace tw::strict
