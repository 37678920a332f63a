// The status card's small process-wide values: when it was last hidden, where it was last
// shown, its height, and the last snapshot the main window handed in.
#pragma once

#include "core/guarded.h"
#include "tray/placement.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string_view>

namespace tw {

constexpr double kCardWidth = 360;
constexpr double kCardDefaultHeight = 480;
constexpr std::size_t kCardSnapshotMaxBytes = 65536;

Guarded<std::optional<std::chrono::steady_clock::time_point>>& card_last_hidden();
Guarded<std::optional<Rect>>& card_anchor();
Guarded<double>& card_height();
// Members ordered by name at every level.
Guarded<std::optional<nlohmann::json>>& card_snapshot_slot();

void note_card_hidden();

// Whether a click at `now` falls within 300 ms of the last hide.
bool card_click_too_soon(std::optional<std::chrono::steady_clock::time_point> hidden,
                         std::chrono::steady_clock::time_point now);

// The snapshot as kept (members sorted), or nothing when it is refused: not an object, or its
// compact text (only quote, backslash and control characters escaped) is over 65,536 bytes.
std::optional<nlohmann::json> accept_card_snapshot(const nlohmann::json& value);

// A decimal number: optional sign, digits with an optional fraction, an optional exponent.
// Spellings of infinity and not-a-number are refused.
std::optional<double> parse_card_size(std::string_view text);

double clamp_card_height(double height);

}  // namespace tw
