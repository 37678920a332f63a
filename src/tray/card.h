// The status card's small process-wide values: when it was last hidden, where it was last
// shown, its height, and the last snapshot the main window handed in.
#pragma once

#include "core/guarded.h"
#include "tray/placement.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

constexpr double kCardWidth = 360;
constexpr double kCardDefaultHeight = 480;
constexpr std::size_t kCardSnapshotMaxBytes = 65536;

// The hidden card window is made once the main page has drawn its first frame, so that its
// page never slows that frame; a main page that never draws one (its script failed, or its
// first render crashed) gets its card after this wait all the same.
constexpr std::chrono::milliseconds kCardFirstFrameWait{5000};

// kCardFirstFrameWait (test builds read TIDEWARDEN_TEST_CARD_WAIT_MS, so a test of the wait
// need not sit through it).
std::chrono::milliseconds card_first_frame_wait();

// Makes the card at whichever comes first, the first frame or the end of the wait, and only
// then: the later of the two does nothing. When the wait came first, `warn` gets one line
// saying why the card did not wait for the page.
class CardStart {
 public:
  CardStart(std::function<void()> create, std::function<void(const std::string&)> warn)
      : create_(std::move(create)), warn_(std::move(warn)) {}

  // The main page drew its first frame (or there is no main page to wait for).
  void first_frame();
  void wait_ended(std::chrono::milliseconds waited);
  bool made() const { return made_; }

 private:
  std::function<void()> create_;
  std::function<void(const std::string&)> warn_;
  bool made_ = false;
};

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
