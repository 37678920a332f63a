// The error record of every host command.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace tw {

struct CommandError {
  std::string message;
  nlohmann::json data = nullptr;
  std::int64_t code = -1;
};

// The host's own failures: code -1, no data.
CommandError error_from_message(std::string_view message);

// A JSON-RPC error object answered by the sidecar, passed on with its own code and data.
CommandError error_from_rpc(const nlohmann::json& error);

// {"code", "message"} plus "data" when it is not null.
nlohmann::ordered_json serialize_command_error(const CommandError& error);

}  // namespace tw
