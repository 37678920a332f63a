// Geometry of the tray's windows: the attention badge drawn into the icon, the card and the
// menu panels placed next to the tray icon inside the monitor's work area, and pinned panels
// kept apart. All coordinates are physical pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tw {

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

struct WorkArea {
  double x = 0, y = 0, width = 0, height = 0;
  double scale = 1.0;
};

struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// Draws the white-edged red dot into an RGBA image (not premultiplied, rows from the top).
void draw_attention_badge(std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height);

// Halves away from zero.
double round_half_away(double v);
// Truncation to a signed 32-bit integer, clamped, NaN becoming 0.
std::int32_t to_i32_saturating(double v);
// Rounded to the nearest integer and clamped to 0 ... 4294967295.
std::uint32_t to_u32_size(double v);

Point card_position(const Rect& anchor, const WorkArea& area, double width, double height, double margin);
Point clamp_to_work_area(const WorkArea& area, double x, double y, double width, double height);

struct PanelAnchor {
  enum class Kind { tray_rect, beside_row, fixed };
  Kind kind = Kind::tray_rect;
  Rect rect;                          // tray_rect
  double left = 0, right = 0, top = 0;  // beside_row
  Point at;                           // fixed
};

Point place_menu_panel(const PanelAnchor& anchor, const WorkArea& area, double width, double height);
Point avoid_pinned_overlap(const Rect& rect, const std::vector<Rect>& others, const WorkArea& area);

// The physical size of a panel for the page's reported content size in CSS pixels.
std::uint32_t panel_physical_width(double css_width, double scale);
std::uint32_t panel_physical_height(double css_height, double scale);

}  // namespace tw
