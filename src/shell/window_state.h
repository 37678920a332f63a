// Window-state memory: size, position, maximised, decorations and full screen of every
// remembered window, kept in .window-state.json in the program's config folder. Visibility
// is never remembered: the program alone decides which windows show.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace tw::shell {

inline constexpr std::string_view kWindowStateFileName = ".window-state.json";

struct WindowState {
  std::int32_t width = 0;  // logical pixels, above 0
  std::int32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool maximized = false;
  bool decorations = true;
  bool fullscreen = false;

  bool operator==(const WindowState&) const = default;
};

// By window label.
using WindowStates = std::map<std::string, WindowState, std::less<>>;

// False exactly for the menu panel windows (labels beginning "menu-").
bool window_state_filter(std::string_view label);

// <config home>/<identifier>/.window-state.json
std::filesystem::path window_state_file(const std::filesystem::path& config_home,
                                        std::string_view identifier);

// Lenient: a text that is not a JSON object gives no states; an entry that is not a whole,
// sane state (or whose window is not remembered) is left out; unknown members are ignored.
WindowStates parse_window_states(std::string_view json);

// A compact JSON object of the remembered windows, labels in order.
std::string serialize_window_states(const WindowStates& states);

// A missing or unreadable file gives no states.
WindowStates load_window_states(const std::filesystem::path& file);

// Writes the file whole (temporary file beside it, then renamed over it).
std::expected<void, std::string> save_window_states(const std::filesystem::path& file,
                                                    const WindowStates& states);

}  // namespace tw::shell
