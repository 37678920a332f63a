/*
 * Holds the tray card's shared state and checks values given to it. CardStart runs its creation
 * callback at most once, on the first frame or when the wait for it ends, warning in the second
 * case. The last hide time, anchor, height and snapshot each live in a function-local static
 * Guarded slot shared by every caller. A snapshot is accepted only as a JSON object within
 * kCardSnapshotMaxBytes compactly written, a size only as a plain decimal number.
 */
#include "tray/card.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace tw {

std::chrono::milliseconds card_first_frame_wait() {
#ifdef TIDEWARDEN_TEST_HOOKS
  if (const char* text = std::getenv("TIDEWARDEN_TEST_CARD_WAIT_MS")) {
    char* end = nullptr;
    const long long ms = std::strtoll(text, &end, 10);
    // Test builds only: the whole value must be a base-10 count of 0 or more, so "0" means no wait
    // while "5ms" or "-1" keep kCardFirstFrameWait.
    if (end != text && *end == '\0' && ms >= 0) return std::chrono::milliseconds(ms);
  }
#endif
  return kCardFirstFrameWait;
}

void CardStart::first_frame() {
  // made_ is shared with wait_ended, so whichever runs first creates the card and the other does
  // nothing.
  if (made_) return;
  made_ = true;
  create_();
}

void CardStart::wait_ended(std::chrono::milliseconds waited) {
  if (made_) return;
  made_ = true;
  const std::string after = waited.count() % 1000 == 0 ? std::to_string(waited.count() / 1000) + " s"
                                                        : std::to_string(waited.count()) + " ms";
  warn_("tray card created without waiting for the main page: no first frame within " + after);
  create_();
}

Guarded<std::optional<std::chrono::steady_clock::time_point>>& card_last_hidden() {
  // A function-local static is made once, on first call, even with several threads calling.
  static Guarded<std::optional<std::chrono::steady_clock::time_point>> slot;
  return slot;
}

Guarded<std::optional<Rect>>& card_anchor() {
  static Guarded<std::optional<Rect>> slot;
  return slot;
}

Guarded<double>& card_height() {
  static Guarded<double> slot(kCardDefaultHeight);
  return slot;
}

Guarded<std::optional<nlohmann::json>>& card_snapshot_slot() {
  static Guarded<std::optional<nlohmann::json>> slot;
  return slot;
}

void note_card_hidden() {
  if (auto held = card_last_hidden().lock()) **held = std::chrono::steady_clock::now();
}

bool card_click_too_soon(std::optional<std::chrono::steady_clock::time_point> hidden,
                         std::chrono::steady_clock::time_point now) {
  if (!hidden) return false;
  // Example: hidden at t and clicked at t + 250 ms is too soon; from t + 300 ms, or with no hide
  // recorded, it is not.
  return now - *hidden < std::chrono::milliseconds(300);
}

std::optional<nlohmann::json> accept_card_snapshot(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  // nlohmann's objects are ordered by name at every level, and its compact writer escapes
  // exactly the quote, the backslash and the control characters.
  nlohmann::json sorted = value;
  // Invalid UTF-8 is replaced while measuring, so such text gets a length instead of an exception;
  // an oversized snapshot is refused whole.
  if (sorted.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).size() > kCardSnapshotMaxBytes)
    return std::nullopt;
  return sorted;
}

std::optional<double> parse_card_size(std::string_view text) {
  std::size_t i = 0;
  auto digits = [&] {
    std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - start;
  };
  // Accepted: optional sign, digits with an optional fraction (at least one digit in all),
  // optional exponent with digits; no spaces, inf, nan or hex. "240", ".5", "5." and "-1e3" pass;
  // ".", "1e" and " 2" do not.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t whole = digits();
  std::size_t fraction = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    fraction = digits();
  }
  if (whole == 0 && fraction == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  // from_chars ignores the locale (a comma-decimal locale must not change the reading).
  std::string_view body = text.starts_with('+') ? text.substr(1) : text;
  double value = 0;
  auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: read as the nearest infinity or zero.
    bool negative = body.starts_with('-');
    // Out of range reads as infinity when an exponent without a minus is present, zero otherwise:
    // "1e999" gives infinity, "-1e-999" gives -0.0.
    bool huge = body.find_first_of("eE") != std::string_view::npos &&
                body.substr(body.find_first_of("eE") + 1).find('-') == std::string_view::npos;
    return huge ? (negative ? -HUGE_VAL : HUGE_VAL) : (negative ? -0.0 : 0.0);
  }
  if (ec != std::errc() || ptr != body.data() + body.size()) return std::nullopt;
  return value;
}

double clamp_card_height(double height) {
  // Any parsed size, infinity included, ends between 120 and 480.
  return std::clamp(height, 120.0, 480.0);
}

}  // namespace tw
