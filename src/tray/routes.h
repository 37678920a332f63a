// What a chosen tray item means, the one check of a route text a page hands in, and the
// pending route: where the last desktop notification pointed, kept for two hours.
#pragma once

#include "core/guarded.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tw {

struct TrayOpen {
  bool operator==(const TrayOpen&) const = default;
};
struct TrayQuit {
  bool operator==(const TrayQuit&) const = default;
};
struct TrayAction {
  std::string text;  // "read" or "mute-toggle"
  bool operator==(const TrayAction&) const = default;
};
struct TrayNavigate {
  std::string route;  // compact JSON, members sorted by name
  bool operator==(const TrayNavigate&) const = default;
};
using TrayCommand = std::variant<TrayOpen, TrayQuit, TrayAction, TrayNavigate>;

std::optional<TrayCommand> parse_tray_menu_id(std::string_view id);

// A route text: at most 400 bytes, an object of at most 4 text members (each at most 300
// bytes, no control characters) whose `screen` is one of the main window's seven screens.
bool validate_route(std::string_view text);

// The first `count` characters of `text` that are not control characters.
std::string take_printable(std::string_view text, std::size_t count);

struct PendingRoute {
  std::string route;
  std::chrono::steady_clock::time_point stored;
};

// The process-wide slot.
Guarded<std::optional<PendingRoute>>& pending_route();

constexpr std::chrono::seconds kPendingRouteLife{7200};

// Whether a route stored at `stored` is still delivered at `now` (whole seconds younger than
// the limit).
bool pending_route_fresh(std::chrono::steady_clock::time_point stored, std::chrono::steady_clock::time_point now);

}  // namespace tw
