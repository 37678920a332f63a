// The rules of studios: names, colours and logos. The commands that edit the studio list
// are in commands/studio_commands.h.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tw {

inline constexpr std::size_t kMaxStudios = 100;
inline constexpr std::size_t kMaxStudioNameChars = 48;
inline constexpr std::size_t kMaxLogoBytes = 262144;

// In the order of the error message and of the page's swatches.
inline constexpr std::array<std::string_view, 8> kStudioColors = {"indigo",  "violet", "rose", "amber",
                                                                  "emerald", "teal",   "sky",  "slate"};

// The name with white space trimmed from both ends, or "studio name: 1 to 48 characters" when
// it is then empty, longer than 48 characters or holds a control character.
std::expected<std::string, std::string> check_studio_name(std::string_view name);

// Nothing, or "colour: one of indigo, violet, ...". Case matters.
std::expected<void, std::string> check_studio_color(std::string_view color);

// The image recognised by its first bytes as a data URL, or "logo: a PNG, JPEG or WebP image".
std::expected<std::string, std::string> logo_data_url(std::string_view bytes);

// Reads a picked logo file: its size first ("logo: at most 256 KB" without reading it), then
// its bytes, then logo_data_url. File-system failures answer the system's text.
std::expected<std::string, std::string> read_logo_file(const std::filesystem::path& file);

}  // namespace tw
