// Files written whole: to a temporary name beside the target, then moved over it, so a
// reader sees the old file or the new one and never a part.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tw::shell {

// Creates missing parent folders. The error names the file and the system's reason.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& file,
                                                       std::string_view bytes);

}  // namespace tw::shell
