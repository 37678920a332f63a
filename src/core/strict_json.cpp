/*
 * Reads typed values out of parsed ordered JSON and builds error texts of the form "invalid type:
 * <found>, expected <wanted>". describe names the found value, and text, optional_text and boolean
 * each check a single value. read_record matches a list of named fields against an object, or by
 * position against an array when the shape allows it. It returns the first problem as text, or
 * none on success.
 */
#include "core/strict_json.h"

#include "core/str_cat.h"

#include <cmath>

namespace tw::strict {

std::string describe(const OJson& value) {
  switch (value.type()) {
    case OJson::value_t::null:
      return "null";
    case OJson::value_t::boolean:
      return str_cat("boolean `", value.get<bool>(), "`");
    case OJson::value_t::number_integer:
      return str_cat("integer `", value.get<std::int64_t>(), "`");
    case OJson::value_t::number_unsigned:
      return str_cat("integer `", value.get<std::uint64_t>(), "`");
    case OJson::value_t::number_float: {
      const double number = value.get<double>();
      // Infinities get fixed spellings because dump would write them as null.
      if (!std::isfinite(number)) return number > 0 ? "floating point `inf`" : "floating point `-inf`";
      return str_cat("floating point `", value.dump(), "`");
    }
    case OJson::value_t::string:
      // Parsed values hold valid UTF-8, so the reader's own escaping is enough.
      return "string " + OJson(value.get<std::string>()).dump(-1, ' ', false, OJson::error_handler_t::replace);
    case OJson::value_t::array:
      return "sequence";
    case OJson::value_t::object:
      return "map";
    default:
      return "value";
  }
}

// Example: the number 5 where a string is wanted gives "invalid type: integer `5`, expected a
// string".
std::unexpected<std::string> invalid_type(const OJson& value, std::string_view expected) {
  return std::unexpected(str_cat("invalid type: ", describe(value), ", expected ", expected));
}

Read<std::string> text(const OJson& value) {
  if (!value.is_string()) return invalid_type(value, "a string");
  return value.get<std::string>();
}

// Null counts as absent; any other value must be a string.
Read<std::optional<std::string>> optional_text(const OJson& value) {
  if (value.is_null()) return std::nullopt;
  return text(value);
}

Read<bool> boolean(const OJson& value) {
  if (!value.is_boolean()) return invalid_type(value, "a boolean");
  return value.get<bool>();
}

std::optional<std::string> read_record(const OJson& value, std::string_view record, std::span<const Field> fields,
                                       Shape shape) {
  // Each member is matched by name against the fields. Members with no matching field are skipped,
  // a field met twice is an error, and a field's own read problem ends the walk at once.
  if (value.is_object()) {
    std::vector<bool> seen(fields.size(), false);
    for (const auto& [name, member_value] : value.items()) {
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name != name) continue;
        if (seen[i]) return str_cat("duplicate field `", name, "`");
        seen[i] = true;
        if (auto problem = fields[i].read(member_value)) return problem;
        break;
      }
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // After all members are read, the first required field never seen, in field order, is
      // reported as missing.
      if (!seen[i] && fields[i].presence == Presence::required) return str_cat("missing field `", fields[i].name, "`");
    }
    return std::nullopt;
  }
  // Arrays are read by position, with element i feeding field i. A shorter array is accepted only
  // when every field past its end is optional, and a longer one is always refused. Example: two
  // required fields and [1] give "invalid length 1, expected struct R with 2 elements".
  if (value.is_array() && shape == Shape::object_or_array) {
    const auto wrong_length = [&] {
      return str_cat("invalid length ", value.size(), ", expected struct ", record, " with ", fields.size(),
                     " elements");
    };
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i >= value.size()) {
        if (fields[i].presence == Presence::required) return wrong_length();
        continue;
      }
      if (auto problem = fields[i].read(value[i])) return problem;
    }
    if (value.size() > fields.size()) return wrong_length();
    return std::nullopt;
  }
  // Any other value, including an array when only objects are allowed, gets the invalid-type
  // message.
  return invalid_type(value, str_cat("struct ", record)).error();
}

}  // namespace tw::strict
