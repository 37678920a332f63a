// The desktop side of the program's URL scheme: registering the program as the handler
// of "<scheme>:" links, and picking a launch URL out of a command line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tw::shell {

// The event the service emits (host-side) with a JSON array of one URL.
inline constexpr const char* kNewUrlEvent = "deep-link://new-url";

// A launch URL: the list is exactly the program path and one argument, and that argument
// is a URL of one of the schemes.
std::optional<std::string> launch_url(const std::vector<std::string>& args_with_program,
                                      const std::vector<std::string>& schemes);

// Writes the handler's desktop entry into `applications_dir` and makes it the default
// handler of "x-scheme-handler/<scheme>". Nothing on success, else the failure's text.
std::optional<std::string> register_scheme_handler(const std::filesystem::path& applications_dir,
                                                   const std::string& desktop_file_name,
                                                   const std::filesystem::path& executable,
                                                   const std::vector<std::string>& schemes);

// The Exec value of a desktop entry for `program` followed by literal arguments, quoted
// by the desktop-entry rules.
std::string desktop_exec_line(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace tw::shell
