// Where the card and the menu panels open, the panel records, and the card's values.
#include <gtest/gtest.h>

#include "tray/card.h"
#include "tray/panels.h"
#include "tray/placement.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace tw {
namespace {

TEST(CardPosition, SideByIconPlaceAndKeptInsideTheWorkArea) {
  WorkArea screen{0, 0, 1400, 900, 1};
  struct Case {
    Rect anchor;
    WorkArea area;
    double w, h, m;
    Point at;
  };
  // The card centres on the anchor. It opens above when the anchor is at the bottom edge or in the
  // lower half, below at the top edge or in the upper half, and beside at the side edges, then is
  // kept a margin inside the area. Anchor x 690 with width 20 centres at 700, so x is 700 − 180 =
  // 520 and y is 900 − 8 − 480 = 412. Near the corner x becomes 1400 − 8 − 360 = 1032, at the left
  // edge x is 10 + 8 = 18, and 520.5 rounds to 521.
  const std::vector<Case> cases = {
      {{690, 900, 20, 20}, screen, 360, 480, 8, {520, 412}},    // panel at the bottom: above, centred
      {{1390, 890, 20, 20}, screen, 360, 480, 8, {1032, 402}},  // near the corner: pushed inside
      {{690, -10, 20, 20}, screen, 360, 480, 8, {520, 18}},     // top edge: below
      {{-10, 400, 20, 20}, screen, 360, 480, 8, {18, 170}},     // left edge: beside
      {{1395, 400, 20, 20}, screen, 360, 480, 8, {1027, 170}},  // right edge: beside
      {{100, 100, 1, 1}, screen, 360, 480, 8, {8, 109}},        // inside, upper half: below
      {{700, 800, 1, 1}, screen, 360, 480, 8, {521, 312}},      // inside, lower half: above; halves away from zero
      {{100, 100, 1, 1}, {0, 0, 300, 900, 1}, 360, 480, 8, {8, 109}},  // narrower than the card
      {{100.5, 100, 1, 1}, screen, 361, 480, 8, {8, 109}},
  };
  // When the card is wider than the area, as in the 300-wide case, the left margin wins and x
  // stays 8.
  for (const auto& c : cases) {
    Point p = card_position(c.anchor, c.area, c.w, c.h, c.m);
    EXPECT_EQ(p, c.at) << c.anchor.x << "," << c.anchor.y;
  }
}

TEST(PanelPlacement, BesideRowsClampsAndPinnedPanelsKeptApart) {
  WorkArea w{0, 0, 1000, 800, 1};
  PanelAnchor row;
  row.kind = PanelAnchor::Kind::beside_row;
  row.left = 100;
  row.right = 380;
  row.top = 200;
  // A beside-row panel opens at the row's right edge less 2 and 5 above its top, here 378 and 195.
  // When that would leave the area, as with the right edge at 990, it opens to the left at 700 −
  // 280 + 2 = 422.
  EXPECT_EQ(place_menu_panel(row, w, 280, 220), (Point{378, 195}));
  row.left = 700;
  row.right = 990;
  EXPECT_EQ(place_menu_panel(row, w, 280, 220), (Point{422, 195}));
  // Clamping keeps an 8 margin: y 900 becomes 800 − 8 − 220 = 572. A width larger than the area
  // leaves x at the left margin while y stays.
  EXPECT_EQ(clamp_to_work_area(w, -50, 900, 280, 220), (Point{8, 572}));
  EXPECT_EQ(clamp_to_work_area(w, 500, 500, 2000, 220), (Point{8, 500}));

  std::vector<Rect> others = {{100, 100, 280, 220}, {100, 328, 280, 220}};
  // Candidates step down below each pinned panel with an 8 gap: 100 + 220 + 8 = 328 is taken, so
  // the panel lands at 328 + 220 + 8 = 556.
  EXPECT_EQ(avoid_pinned_overlap({100, 100, 280, 220}, others, w), (Point{100, 556}));
  // No room below: the next column.
  std::vector<Rect> column = {{100, 8, 280, 780}};
  // The column fills 8 to 788, so the panel moves right to 100 + 280 + 8 = 388, at the top margin.
  EXPECT_EQ(avoid_pinned_overlap({100, 100, 280, 220}, column, w), (Point{388, 8}));
}

TEST(PanelPlacement, PhysicalSizesFromReportedContent) {
  // Widths have a floor of 120 and heights a ceiling of 900. 201 × 1.25 = 251.25 becomes 252, so
  // fractional sizes round up.
  EXPECT_EQ(panel_physical_width(50, 1), 120u);
  EXPECT_EQ(panel_physical_height(2000, 1), 900u);
  EXPECT_EQ(panel_physical_width(201, 1.25), 252u);
  // NaN maps to 0, large values clip to the 32-bit maximum, and fractions drop toward zero; for
  // sizes, 359.5 rounds to 360.
  EXPECT_EQ(to_i32_saturating(NAN), 0);
  EXPECT_EQ(to_i32_saturating(1e12), 2147483647);
  EXPECT_EQ(to_i32_saturating(-3.9), -3);
  EXPECT_EQ(to_u32_size(359.5), 360u);
}

TEST(PanelRecords, LabelsOrderAndTrees) {
  PanelRecords r;
  std::vector<std::string> labels;
  // Labels count up from menu-1, and the map orders them as strings, so menu-10 and menu-11 sort
  // before menu-2.
  for (int i = 0; i < 11; ++i) labels.push_back(insert_menu_panel(r, {}, false, std::nullopt, {}));
  EXPECT_EQ(labels.front(), "menu-1");
  std::vector<std::string> order;
  for (const auto& [l, p] : r.map) order.push_back(l);
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 4),
            (std::vector<std::string>{"menu-1", "menu-10", "menu-11", "menu-2"}));

  PanelRecords t;
  std::string root = insert_menu_panel(t, {}, false, std::nullopt, {});
  // Each insert takes a path, a pinned flag and a parent label; the pinned panel below has no
  // parent.
  std::string sub = insert_menu_panel(t, {"apps"}, false, root, {});
  std::string subsub = insert_menu_panel(t, {"apps", "x"}, false, sub, {});
  std::string pinned = insert_menu_panel(t, {"apps"}, true, std::nullopt, {});
  // Descendants follow parent links from root. The pinned panel is neither a descendant nor stale
  // and survives the removal, which returns every label it removed. An unknown label removes
  // nothing.
  EXPECT_EQ(unpinned_descendants(t.map, root), (std::vector<std::string>{sub, subsub}));
  EXPECT_EQ(collect_stale_panels(t.map), (std::vector<std::string>{root, sub, subsub}));
  EXPECT_EQ(remove_panel_tree(t.map, root), (std::vector<std::string>{root, sub, subsub}));
  EXPECT_TRUE(t.map.contains(pinned));
  EXPECT_TRUE(remove_panel_tree(t.map, "menu-99").empty());
}

TEST(CardValues, SizeGrammarHeightClampAndSnapshotLimit) {
  // A size takes an optional sign, digits with an optional fraction on either side of the point,
  // and an optional exponent. Spaces, hex, words, a comma and a dangling exponent are refused, and
  // an overflowing exponent gives HUGE_VAL.
  const std::vector<std::pair<std::string, std::optional<double>>> sizes = {
      {"90", 90}, {"300", 300}, {"-2.5e1", -25}, {"+4", 4}, {"1.", 1}, {".5", 0.5}, {"1e400", HUGE_VAL},
      {"", std::nullopt}, {" 90", std::nullopt}, {"90 ", std::nullopt}, {"abc", std::nullopt},
      {"NaN", std::nullopt}, {"inf", std::nullopt}, {"infinity", std::nullopt}, {"1e", std::nullopt},
      {".", std::nullopt}, {"0x10", std::nullopt}, {"1,5", std::nullopt},
  };
  for (const auto& [text, value] : sizes) EXPECT_EQ(parse_card_size(text), value) << '"' << text << '"';
  // Heights clamp to 120 through 480, infinity included.
  EXPECT_EQ(clamp_card_height(90), 120);
  EXPECT_EQ(clamp_card_height(1000), 480);
  EXPECT_EQ(clamp_card_height(HUGE_VAL), 480);

  // {"a":"…"} is 8 bytes of frame around the text.
  nlohmann::json exact = {{"a", std::string(65536 - 8, 'x')}};
  ASSERT_EQ(exact.dump().size(), 65536u);
  // The compact dump may be at most 65536 bytes; one byte more is refused.
  EXPECT_TRUE(accept_card_snapshot(exact).has_value());
  nlohmann::json over = {{"a", std::string(65536 - 7, 'x')}};
  EXPECT_FALSE(accept_card_snapshot(over).has_value());
  // Non-ASCII counts in UTF-8 bytes; "/" is not escaped.
  nlohmann::json wide = {{"a", "\u00e9/"}};
  // é counts as its two UTF-8 bytes and the slash stays unescaped. Only objects are accepted, and
  // members are sorted by name at every depth, inside arrays too.
  EXPECT_EQ(accept_card_snapshot(wide)->dump(), "{\"a\":\"\u00e9/\"}");
  for (const char* bad : {"[]", "\"x\"", "null", "1"})
    EXPECT_FALSE(accept_card_snapshot(nlohmann::json::parse(bad)).has_value()) << bad;
  auto sorted = accept_card_snapshot(nlohmann::json::parse(R"({"b":{"z":1,"a":2},"a":[{"y":1,"x":2}]})"));
  EXPECT_EQ(sorted->dump(), R"({"a":[{"x":2,"y":1}],"b":{"a":2,"z":1}})");
}

TEST(CardValues, ClicksWithin300MsOfAHideAreIgnored) {
  auto t = std::chrono::steady_clock::now();
  // Without a recorded hide every click counts; 299 ms after a hide is too soon and 300 ms is not.
  EXPECT_FALSE(card_click_too_soon(std::nullopt, t));
  EXPECT_TRUE(card_click_too_soon(t, t + std::chrono::milliseconds(299)));
  EXPECT_FALSE(card_click_too_soon(t, t + std::chrono::milliseconds(300)));
}

// The card is made at the first of the main page's first frame and the end of the wait, once;
// only a wait that came first is logged.
TEST(CardStart, MadeOnceAtTheFirstOfFrameAndWait) {
  using std::chrono::milliseconds;
  enum Step { Frame, Wait5s, Wait300ms };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> seen;  // what happened, in order
  };
  const std::string late = "warn: tray card created without waiting for the main page: no first frame within ";
  // Whichever of frame and wait comes first creates the card, and later calls do nothing. Only a
  // wait that comes first logs a warning naming its length, "5 s" for 5000 ms and "300 ms" for 300
  // ms.
  const std::vector<Case> cases = {
      {"frame first", {Frame, Wait5s}, {"create"}},
      {"no frame at all", {Wait5s}, {late + "5 s", "create"}},
      {"frame after the wait", {Wait5s, Frame}, {late + "5 s", "create"}},
      {"a short test wait", {Wait300ms, Frame, Wait300ms}, {late + "300 ms", "create"}},
      {"no main page to wait for, twice", {Frame, Frame}, {"create"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> seen;
    // The first callback creates the card, and the second receives the warning line without its
    // level.
    CardStart start([&] { seen.push_back("create"); }, [&](const std::string& line) { seen.push_back("warn: " + line); });
    EXPECT_FALSE(start.made());
    for (Step step : c.steps) {
      if (step == Frame) start.first_frame();
      else start.wait_ended(step == Wait5s ? milliseconds(5000) : milliseconds(300));
    }
    EXPECT_EQ(seen, c.seen) << c.what;
    EXPECT_TRUE(start.made()) << c.what;
  }
}

TEST(CardStart, WaitIsAFewSecondsAndTestBuildsCanShortenIt) {
  // With the variable unset, the wait is the constant, between 2 and 10 seconds. A plain
  // millisecond count such as 250 overrides it, while empty, non-numeric, negative or suffixed
  // text falls back to the constant.
  EXPECT_EQ(card_first_frame_wait(), kCardFirstFrameWait);
  EXPECT_GE(kCardFirstFrameWait, std::chrono::seconds(2));
  EXPECT_LE(kCardFirstFrameWait, std::chrono::seconds(10));
  ::setenv("TIDEWARDEN_TEST_CARD_WAIT_MS", "250", 1);
  EXPECT_EQ(card_first_frame_wait(), std::chrono::milliseconds(250));
  for (const char* bad : {"", "x", "-1", "5s"}) {
    ::setenv("TIDEWARDEN_TEST_CARD_WAIT_MS", bad, 1);
    EXPECT_EQ(card_first_frame_wait(), kCardFirstFrameWait) << '"' << bad << '"';
  }
  ::unsetenv("TIDEWARDEN_TEST_CARD_WAIT_MS");
}

}  // namespace
}  // namespace tw
