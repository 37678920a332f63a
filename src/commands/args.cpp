/*
 * Decodes a command's named arguments from its JSON object. find looks a key up only when the
 * arguments are an object, convert checks the JSON type against the requested C++ type, and fail
 * throws ArgumentError naming the key and the command. required refuses an absent key, while
 * optional, opt_value and opt_texts return nullopt for an absent or null key. The explicit
 * instantiations supply the three types the header's wrappers ask for.
 */
#include "commands/args.h"

#include <string>

namespace tw {

using nlohmann::json;

// Strings are dumped again so the value shows quoted and escaped, e.g. `ab` gives string "ab";
// arrays and objects are named without their contents.
std::string describe_json_value(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case json::value_t::string: return "string " + json(v.get<std::string>()).dump();
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

namespace {

// Only the three decoded types get a name; double reads as "f64".
template <class T>
constexpr const char* expected_name() {
  if constexpr (std::is_same_v<T, std::string>) return "a string";
  else if constexpr (std::is_same_v<T, double>) return "f64";
  else if constexpr (std::is_same_v<T, bool>) return "a boolean";
  else return "a value";
}

}  // namespace

void Args::fail(std::string_view key, std::string_view reason) const {
  throw ArgumentError("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(reason));
}

std::string Args::missing(std::string_view key) const {
  return "command " + command_ + " missing required key " + std::string(key);
}

// When the arguments are not an object, every key counts as absent, so a required key reports
// missing rather than a type error.
const json* Args::find(std::string_view key) const {
  if (!object_.is_object()) return nullptr;
  auto it = object_.find(key);
  return it == object_.end() ? nullptr : &*it;
}

template <class T>
T Args::convert(std::string_view key, const json& v) const {
  bool ok = false;
  // Any JSON number passes for double, so an integer 3 decodes as 3.0.
  if constexpr (std::is_same_v<T, std::string>) ok = v.is_string();
  else if constexpr (std::is_same_v<T, double>) ok = v.is_number();
  else if constexpr (std::is_same_v<T, bool>) ok = v.is_boolean();
  // fail never returns, so get<T> only runs on a value of the checked type.
  if (!ok) fail(key, "invalid type: " + describe_json_value(v) + ", expected " + expected_name<T>());
  return v.get<T>();
}

template <class T>
T Args::required(std::string_view key) const {
  const json* v = find(key);
  // A missing key gives, e.g., "invalid args `id` for command `x`: command x missing required key
  // id".
  if (!v) fail(key, missing(key));
  return convert<T>(key, *v);
}

template <class T>
std::optional<T> Args::optional(std::string_view key) const {
  const json* v = find(key);
  if (!v || v->is_null()) return std::nullopt;
  return convert<T>(key, *v);
}

// The templates are only declared in the header, so these instantiations are the only ones callers
// can link against.
template std::string Args::required<std::string>(std::string_view) const;
template double Args::required<double>(std::string_view) const;
template bool Args::required<bool>(std::string_view) const;
template std::optional<std::string> Args::optional<std::string>(std::string_view) const;
template std::optional<double> Args::optional<double>(std::string_view) const;
template std::optional<bool> Args::optional<bool>(std::string_view) const;

json Args::value(std::string_view key) const {
  const json* v = find(key);
  if (!v) fail(key, missing(key));
  // Unlike a missing key, an explicit null gets its own type message.
  if (v->is_null()) fail(key, "invalid type: null, expected any valid JSON value");
  return *v;
}

std::optional<json> Args::opt_value(std::string_view key) const {
  const json* v = find(key);
  if (!v || v->is_null()) return std::nullopt;
  return *v;
}

std::optional<std::vector<std::string>> Args::opt_texts(std::string_view key) const {
  const json* v = find(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_array()) fail(key, "invalid type: " + describe_json_value(*v) + ", expected a sequence");
  std::vector<std::string> out;
  // The first element that is not a string refuses the whole list.
  for (const auto& item : *v) {
    if (!item.is_string())
      fail(key, "invalid type: " + describe_json_value(item) + ", expected a string");
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace tw
