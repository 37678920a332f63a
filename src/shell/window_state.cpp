/*
 * Reads and writes the window-state file as a JSON object keyed by window label. Loading reads the
 * whole file and parses leniently. It keeps only entries whose seven members all have the right
 * types, lie in range and give a positive size. Saving serialises the map in key order and writes
 * it atomically. window_state_filter keeps menu- labels out in both directions.
 */
#include "shell/window_state.h"

#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "core/atomic_file.h"

namespace tw::shell {

namespace {

// Accepts only JSON integers in int32 range. Unsigned values are read as uint64, so large ones are
// rejected rather than wrapped, and a number like 1.5 gives nothing.
std::optional<std::int32_t> int32_member(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned()) {
    auto value = it->get<std::uint64_t>();
    if (value > std::uint64_t(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
    return static_cast<std::int32_t>(value);
  }
  auto value = it->get<std::int64_t>();
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

// Only real JSON booleans count; 0 or "true" give nothing.
std::optional<bool> bool_member(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

std::optional<WindowState> state_from_json(const nlohmann::json& object) {
  if (!object.is_object()) return std::nullopt;
  auto width = int32_member(object, "width");
  auto height = int32_member(object, "height");
  auto x = int32_member(object, "x");
  auto y = int32_member(object, "y");
  auto maximized = bool_member(object, "maximized");
  auto decorations = bool_member(object, "decorations");
  auto fullscreen = bool_member(object, "fullscreen");
  // A state missing any member is dropped whole rather than filled with defaults.
  if (!width || !height || !x || !y || !maximized || !decorations || !fullscreen) return std::nullopt;
  if (*width <= 0 || *height <= 0) return std::nullopt;
  return WindowState{*width, *height, *x, *y, *maximized, *decorations, *fullscreen};
}

}  // namespace

bool window_state_filter(std::string_view label) { return !label.starts_with("menu-"); }

std::filesystem::path window_state_file(const std::filesystem::path& config_home,
                                        std::string_view identifier) {
  return config_home / identifier / kWindowStateFileName;
}

WindowStates parse_window_states(std::string_view json) {
  WindowStates states;
  // Without exceptions a syntax error yields a discarded value, which is not an object, so bad
  // text gives no states.
  const auto root = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (!root.is_object()) return states;
  for (const auto& [label, value] : root.items()) {
    if (!window_state_filter(label)) continue;
    if (auto state = state_from_json(value)) states.emplace(label, *state);
  }
  return states;
}

std::string serialize_window_states(const WindowStates& states) {
  // ordered_json keeps insertion order and the map is sorted, so labels come out in order.
  nlohmann::ordered_json root = nlohmann::ordered_json::object();
  for (const auto& [label, state] : states) {
    if (!window_state_filter(label)) continue;
    root[label] = {{"width", state.width},
                   {"height", state.height},
                   {"x", state.x},
                   {"y", state.y},
                   {"maximized", state.maximized},
                   {"decorations", state.decorations},
                   {"fullscreen", state.fullscreen}};
  }
  // Indent -1 gives compact output; invalid UTF-8 in a label is replaced instead of throwing.
  return root.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

WindowStates load_window_states(const std::filesystem::path& file) {
  // Read in binary so the bytes reach the parser unchanged.
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return parse_window_states(text.str());
}

std::expected<void, std::string> save_window_states(const std::filesystem::path& file,
                                                    const WindowStates& states) {
  return write_file_atomically(file, serialize_window_states(states));
}

}  // namespace tw::shell
