// The first line a program prints for its version option, for the program's own copies of
// the tools that `system.tools` reports.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace standin {

std::optional<std::string> version_banner(const std::filesystem::path& program, const char* option);

}  // namespace standin
