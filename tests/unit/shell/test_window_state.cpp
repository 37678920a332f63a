/*
 * Tests the window-state store. window_state_filter decides which window labels are remembered.
 * serialize_window_states and parse_window_states convert a label-to-state map to and from JSON,
 * and window_state_file, save_window_states and load_window_states keep that JSON in a per-app
 * file. Parsing is lenient per entry: a bad window is dropped and the rest are kept. A document
 * that is not a JSON object gives no states at all.
 */
#include <gtest/gtest.h>

#include "scratch_folder.h"
#include "shell/window_state.h"

namespace tw::shell {
namespace {

using test::read_text;
using test::ScratchFolder;
using test::write_text;

TEST(WindowStateFilter, LeavesOutOnlyMenuPanels) {
  // Only labels starting with exactly "menu-", in lower case, are left out; "menu" alone,
  // "Menu-1", "xmenu-1" and the empty label are all tracked.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"main", true}, {"card", true},   {"menu", true},    {"Menu-1", true},          {"xmenu-1", true},
      {"", true},     {"menu-", false}, {"menu-1", false}, {"menu-123456789", false}, {"menu-x", false},
  };
  for (const auto& [label, tracked] : cases) EXPECT_EQ(window_state_filter(label), tracked) << label;
}

// The fields are in the order width, height, x, y, maximized, decorations, fullscreen, matching
// the JSON below; y may be negative.
const WindowStates kStates = {
    {"main", {1280, 800, 40, -20, false, true, false}},
    {"card", {360, 480, 1500, 30, false, false, false}},
};
// Labels appear sorted, card before main, with each state's members in field order and no
// whitespace.
constexpr std::string_view kStatesJson =
    R"({"card":{"width":360,"height":480,"x":1500,"y":30,"maximized":false,"decorations":false,)"
    R"("fullscreen":false},"main":{"width":1280,"height":800,"x":40,"y":-20,"maximized":false,)"
    R"("decorations":true,"fullscreen":false}})";

TEST(WindowStates, SerialisesInFieldOrderAndReadsBack) {
  EXPECT_EQ(serialize_window_states(kStates), kStatesJson);
  EXPECT_EQ(parse_window_states(kStatesJson), kStates);
  EXPECT_EQ(serialize_window_states({}), "{}");
}

TEST(WindowStates, NeverWritesMenuPanels) {
  WindowStates states = kStates;
  // A menu panel in the map is skipped when writing, so the output equals the two-window text.
  states["menu-3"] = {200, 300, 0, 0, false, false, false};
  EXPECT_EQ(serialize_window_states(states), kStatesJson);
}

struct LenientCase {
  const char* name;
  std::string json;
  WindowStates expected;
};

void PrintTo(const LenientCase& c, std::ostream* out) { *out << c.name; }

class ParseWindowStatesTest : public testing::TestWithParam<LenientCase> {};

TEST_P(ParseWindowStatesTest, KeepsOnlyWholeStates) {
  EXPECT_EQ(parse_window_states(GetParam().json), GetParam().expected);
}

// One valid entry, used as the survivor in each lenient case.
const std::string kMain =
    R"("main":{"width":800,"height":600,"x":1,"y":2,"maximized":true,"decorations":true,)"
    R"("fullscreen":false})";
const WindowStates kMainOnly = {{"main", {800, 600, 1, 2, true, true, false}}};

// Builds a document with the valid main entry plus the card entry under test, so each case checks
// that only the card is dropped.
std::string with_card(std::string_view card) { return "{" + kMain + R"(,"card":)" + std::string(card) + "}"; }

// A card entry is dropped when a field is missing, when it is not an object, or when width is
// zero. It is also dropped when a number is fractional or does not fit a 32-bit int (2147483648 is
// one past the largest), or when a flag is a string. Unknown members are ignored, and menu panels
// are dropped on reading too.
INSTANTIATE_TEST_SUITE_P(
    Lenient, ParseWindowStatesTest,
    testing::Values(
        LenientCase{"not_json", "{main", {}}, LenientCase{"empty", "", {}}, LenientCase{"array", "[]", {}},
        LenientCase{"valid", "{" + kMain + "}", kMainOnly},
        LenientCase{"unknown_members_ignored",
                    R"({"main":{"visible":true,"width":800,"height":600,"x":1,"y":2,"maximized":true,)"
                    R"("decorations":true,"fullscreen":false,"extra":[1]}})",
                    kMainOnly},
        LenientCase{"missing_field", with_card(R"({"width":360,"height":480,"x":0,"y":0})"), kMainOnly},
        LenientCase{"not_an_object", with_card("7"), kMainOnly},
        LenientCase{"zero_width",
                    with_card(R"({"width":0,"height":480,"x":0,"y":0,"maximized":false,"decorations":false,)"
                              R"("fullscreen":false})"),
                    kMainOnly},
        LenientCase{
            "fractional",
            with_card(R"({"width":360.5,"height":480,"x":0,"y":0,"maximized":false,"decorations":false,)"
                      R"("fullscreen":false})"),
            kMainOnly},
        LenientCase{"too_large",
                    with_card(R"({"width":360,"height":480,"x":2147483648,"y":0,"maximized":false,)"
                              R"("decorations":false,"fullscreen":false})"),
                    kMainOnly},
        LenientCase{"text_flag",
                    with_card(R"({"width":360,"height":480,"x":0,"y":0,"maximized":"no","decorations":false,)"
                              R"("fullscreen":false})"),
                    kMainOnly},
        LenientCase{"menu_panel",
                    "{" + kMain +
                        R"(,"menu-1":{"width":200,"height":300,"x":0,"y":0,"maximized":false,)"
                        R"("decorations":false,"fullscreen":false}})",
                    kMainOnly}),
    [](const testing::TestParamInfo<LenientCase>& info) { return std::string(info.param.name); });

TEST(WindowStateFile, SavesWholeAndLoadsBack) {
  ScratchFolder scratch;
  // The file sits in a folder named after the app id under the config folder; loading before the
  // file exists gives an empty map.
  const auto file = window_state_file(scratch / "config", "dev.tidewarden.desktop");
  EXPECT_EQ(file, scratch / "config" / "dev.tidewarden.desktop" / ".window-state.json");
  EXPECT_TRUE(load_window_states(file).empty());

  // Saving creates the missing folders.
  ASSERT_TRUE(save_window_states(file, kStates));
  EXPECT_EQ(read_text(file), kStatesJson);
  EXPECT_EQ(load_window_states(file), kStates);

  // A second save replaces the whole file rather than merging, so card is gone.
  ASSERT_TRUE(save_window_states(file, kMainOnly));
  EXPECT_EQ(load_window_states(file), kMainOnly);
  // Nothing but the file itself is left in its folder.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
    ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST(WindowStateFile, UnwritableFolderIsAnError) {
  ScratchFolder scratch;
  // A plain file named config blocks the folder, so saving fails with an error text.
  write_text(scratch / "config", "a file in the way");
  auto result = save_window_states(window_state_file(scratch / "config", "dev.tidewarden.desktop"), kStates);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("cannot write ")) << result.error();
}

TEST(WindowStateFile, CorruptFileGivesNoStates) {
  ScratchFolder scratch;
  // Truncated JSON reads as no states rather than as an error.
  write_text(scratch / ".window-state.json", "{\"main\":{\"width\":");
  EXPECT_TRUE(load_window_states(scratch / ".window-state.json").empty());
}

}  // namespace
}  // namespace tw::shell
