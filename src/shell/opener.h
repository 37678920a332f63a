// Opens URLs and folders with the desktop's default handlers.
#pragma once

#include <optional>
#include <string>

namespace tw::shell {

// Nothing on success, else the failure's text. Main thread.
std::optional<std::string> open_uri(const std::string& uri);

}  // namespace tw::shell
