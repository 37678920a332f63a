// The desktop side of the program's URL scheme: registering the program as the handler
// of "<scheme>:" links.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tw::shell {

// Writes the handler's desktop entry into `applications_dir` and makes it the default
// handler of "x-scheme-handler/<scheme>". Nothing on success, else the failure's text.
std::optional<std::string> register_scheme_handler(const std::filesystem::path& applications_dir,
                                                   const std::string& desktop_file_name,
                                                   const std::string& executable,
                                                   const std::vector<std::string>& schemes);

}  // namespace tw::shell
