/*
 * Builds CommandError records from the host's own messages or from a sidecar JSON-RPC error
 * object, and serializes them with "code" first and "message" second.
 */
#include "commands/error.h"

namespace tw {

CommandError error_from_message(std::string_view message) {
  return CommandError{std::string(message), nullptr, -1};
}

CommandError error_from_rpc(const nlohmann::json& error) {
  // These defaults stay when the error is not an object or when a field is missing or has the
  // wrong type.
  CommandError out{"error", nullptr, -32603};
  if (!error.is_object()) return out;
  if (auto it = error.find("code"); it != error.end()) {
    // Only codes that fit in int64 are taken. For example, 18446744073709551615 or 1.5 leaves the
    // code at -32603.
    if (it->is_number_integer() && !it->is_number_unsigned()) {
      out.code = it->get<std::int64_t>();
    } else if (it->is_number_unsigned() && it->get<std::uint64_t>() <= INT64_MAX) {
      out.code = static_cast<std::int64_t>(it->get<std::uint64_t>());
    }
  }
  if (auto it = error.find("message"); it != error.end() && it->is_string()) out.message = it->get<std::string>();
  if (auto it = error.find("data"); it != error.end()) out.data = *it;
  return out;
}

nlohmann::ordered_json serialize_command_error(const CommandError& error) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["code"] = error.code;
  out["message"] = error.message;
  // A null data field is left out, so an absent "data" and a JSON null "data" serialize the same
  // way.
  if (!error.data.is_null()) out["data"] = error.data;
  return out;
}

}  // namespace tw
