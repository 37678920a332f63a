/*
 * Pure geometry for the tray. It paints an anti-aliased attention badge into an RGBA icon and
 * converts doubles to saturated integers. It also places the card and the menu panels inside a
 * work area, keeping a margin from its edges.
 */
#include "tray/placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tw {

namespace {

std::uint8_t to_byte(float v) {
  // Halves are rounded away from zero, then the value is clamped to 0 to 255 before the cast.
  float r = std::round(v);  // halves away from zero
  return static_cast<std::uint8_t>(std::clamp(r, 0.0f, 255.0f));
}

void blend(std::uint8_t* px, float a, const std::uint8_t colour[3]) {
  for (int c = 0; c < 3; ++c) {
    float src = px[c];
    px[c] = to_byte(src * (1.0f - a) + static_cast<float>(colour[c]) * a);
  }
  // Colour channels mix linearly by coverage a. Alpha follows source-over, s + a(1 - s), so a
  // fully transparent pixel under a = 0.5 becomes 128.
  float s = static_cast<float>(px[3]) / 255.0f;
  px[3] = to_byte(255.0f * (s + a * (1.0f - s)));
}

// x clamped to lo ... hi, where a lower bound above the upper one wins.
double clamp_low_wins(double v, double lo, double hi) {
  // When the window is bigger than the area, the left or top margin wins, pinning the window to
  // that edge.
  if (lo > hi) return lo;
  return std::min(std::max(v, lo), hi);
}

}  // namespace

void draw_attention_badge(std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height) {
  // A buffer whose size is not width × height × 4 is left untouched.
  if (width == 0 || height == 0 || rgba.size() != static_cast<std::size_t>(width) * height * 4) return;
  // The badge sits in the top-right corner. For a 32 by 32 icon the radius is 8.64, the inset 0.64
  // and the centre (22.72, 9.28); the red disc's radius of 6.74 leaves a white ring.
  const float m = static_cast<float>(std::min(width, height));
  const float r = 0.27f * m;
  const float o = 0.02f * m;
  const float cx = static_cast<float>(width) - r - o;
  const float cy = r + o;
  const float red_r = 0.78f * r;
  static const std::uint8_t white[3] = {255, 255, 255};
  static const std::uint8_t red[3] = {229, 57, 53};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      float px = static_cast<float>(x) + 0.5f;
      float py = static_cast<float>(y) + 0.5f;
      float d = std::sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy));
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      // Coverage falls from 1 to 0 across one pixel around each edge, measured at the pixel
      // centre, which anti-aliases both circles.
      float a = std::clamp(r + 0.5f - d, 0.0f, 1.0f);
      if (a > 0) blend(p, a, white);
      a = std::clamp(red_r + 0.5f - d, 0.0f, 1.0f);
      if (a > 0) blend(p, a, red);
    }
  }
}

double round_half_away(double v) {
  return std::round(v);
}

std::int32_t to_i32_saturating(double v) {
  if (std::isnan(v)) return 0;
  // Truncates toward zero and saturates: 3.9 gives 3, -3.9 gives -3, 1e12 gives 2147483647, and
  // NaN gives 0.
  double t = std::trunc(v);
  if (t <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  if (t >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(t);
}

std::uint32_t to_u32_size(double v) {
  if (std::isnan(v)) return 0;
  // Rounds half away from zero. Zero, negatives and NaN give 0; values from 4294967295 up
  // saturate.
  double r = std::round(v);
  if (r <= 0) return 0;
  if (r >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(r);
}

Point card_position(const Rect& a, const WorkArea& w, double width, double height, double m) {
  double cx = a.x + a.width / 2, cy = a.y + a.height / 2;
  double right = w.x + w.width, bottom = w.y + w.height;
  double x, y;
  // The anchor's centre, against the work area, picks the side. Below the area the card opens
  // above, above it the card opens below, left of it to the right, right of it to the left. Inside
  // the area it opens above when the centre is in the lower half, else below.
  if (cy >= bottom) {
    x = cx - width / 2;
    y = a.y - height - m;
  } else if (cy <= w.y) {
    x = cx - width / 2;
    y = a.y + a.height + m;
  } else if (cx <= w.x) {
    x = a.x + a.width + m;
    y = cy - height / 2;
  } else if (cx >= right) {
    x = a.x - width - m;
    y = cy - height / 2;
  } else {
    x = cx - width / 2;
    y = cy > w.y + w.height / 2 ? a.y - height - m : a.y + a.height + m;
  }
  // Example: work area 0,0,1920,1040, anchor 1800,1045 of size 24, card 360 by 480, margin 8. This
  // gives x 1632 and y 557, which the clamps turn into 1552 and 552.
  x = clamp_low_wins(x, w.x + m, right - width - m);
  y = clamp_low_wins(y, w.y + m, bottom - height - m);
  return {round_half_away(x), round_half_away(y)};
}

Point clamp_to_work_area(const WorkArea& w, double x, double y, double width, double height) {
  return {clamp_low_wins(x, w.x + 8, w.x + w.width - width - 8), clamp_low_wins(y, w.y + 8, w.y + w.height - height - 8)};
}

Point place_menu_panel(const PanelAnchor& anchor, const WorkArea& w, double width, double height) {
  switch (anchor.kind) {
    case PanelAnchor::Kind::tray_rect: return card_position(anchor.rect, w, width, height, 8);
    case PanelAnchor::Kind::beside_row: {
      // A sub-panel opens at the row's right edge, overlapping it by 2. It flips to the row's left
      // side when it would pass the area's right margin, and starts 5 above the row's top.
      double x = anchor.right - 2;
      if (anchor.right + width > w.x + w.width - 8) x = anchor.left - width + 2;
      return clamp_to_work_area(w, x, anchor.top - 5, width, height);
    }
    case PanelAnchor::Kind::fixed: return clamp_to_work_area(w, anchor.at.x, anchor.at.y, width, height);
  }
  // Reached only for a kind outside the enumerators.
  return {};
}

Point avoid_pinned_overlap(const Rect& rect, const std::vector<Rect>& others, const WorkArea& w) {
  double x = rect.x, y = rect.y;
  const double W = rect.width, H = rect.height;
  for (int moves = 0; moves < 64; ++moves) {
    const Rect* hit = nullptr;
    for (const auto& q : others) {
      // Comparisons are strict, so rectangles that only touch edges do not count as overlapping.
      if (x + W > q.x && x < q.x + q.width && y + H > q.y && y < q.y + q.height) {
        hit = &q;
        break;
      }
    }
    if (!hit) return clamp_to_work_area(w, x, y, W, H);
    // Each hit moves the panel 8 below the rectangle it hit. Past the bottom it starts a new
    // column 8 to the right, at the top, and wraps to the left edge when that column would not
    // fit.
    y = hit->y + hit->height + 8;
    if (y + H > w.y + w.height) {
      x = x + W + 8;
      y = w.y + 8;
      if (x + W > w.x + w.width) x = w.x + 8;
    }
  }
  // After 64 moves with no free spot, the original position, clamped, is used.
  return clamp_to_work_area(w, rect.x, rect.y, W, H);
}

std::uint32_t panel_physical_width(double css_width, double scale) {
  // The CSS width is clamped to 120 to 600 (heights to 40 to 900), scaled, rounded up and
  // saturated. 300 at scale 1.25 gives 375, and 100 at scale 1.5 gives 180.
  double v = std::ceil(std::min(600.0, std::max(120.0, css_width)) * scale);
  return v <= 0 ? 0 : v >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(v);
}

std::uint32_t panel_physical_height(double css_height, double scale) {
  double v = std::ceil(std::min(900.0, std::max(40.0, css_height)) * scale);
  return v <= 0 ? 0 : v >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(v);
}

}  // namespace tw
