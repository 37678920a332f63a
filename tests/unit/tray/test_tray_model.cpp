// The tray's pure rules: the summary reader, label cleaning, submenu keys, the model and its
// JSON, the item ids and route check, and the badge.
#include <gtest/gtest.h>

#include "tray/model.h"
#include "tray/placement.h"
#include "tray/routes.h"

#include <set>

namespace tw {
namespace {

using nlohmann::json;

// Parses the text, reads it and records a test failure carrying the reader's error when it is
// refused. A refused text yields a default summary, so the checks after it still run instead of
// dereferencing an empty result.
TraySummary read(const char* text) {
  auto s = read_tray_summary(json::parse(text));
  EXPECT_TRUE(s.has_value()) << text << ": " << (s ? "" : s.error());
  return s ? *s : TraySummary{};
}

TEST(TraySummaryReader, DefaultsTypesAndRefusals) {
  // An empty object must fingerprint like a default-built summary, so every member the reader
  // leaves out takes its default.
  EXPECT_EQ(summary_fingerprint(read("{}")), summary_fingerprint(TraySummary{}));
  // Unknown members at the top and inside an app are ignored, and a labels object naming only quit
  // keeps the default text for the other labels.
  TraySummary s = read(R"({"labels":{"quit":"Bye"},"other":1,"apps":[{"key":"k","x":2}]})");
  EXPECT_EQ(s.labels.quit, "Bye");
  EXPECT_EQ(s.labels.open, "Open tidewarden");
  ASSERT_EQ(s.apps.size(), 1u);
  EXPECT_EQ(s.apps[0].name, "");
  // 4294967295 is the largest 32-bit unsigned value and is kept. The list below refuses one past
  // it, negatives, fractions, null where a string belongs, wrong container types and a top level
  // that is not an object.
  EXPECT_EQ(read(R"({"attention":4294967295})").attention, 4294967295u);
  for (const char* bad : {R"({"tooltip":null})", R"({"attention":-1})", R"({"attention":1.5})",
                          R"({"attention":4294967296})", R"({"muted":"yes"})", R"({"apps":{}})",
                          R"({"apps":[{"key":3}]})", R"({"labels":{"open":null}})", "[]", "null"}) {
    EXPECT_FALSE(read_tray_summary(json::parse(bad)).has_value()) << bad;
  }
}

TEST(TraySummaryReader, FingerprintsDifferWhenAnyMemberDiffers) {
  // Neighbours such as key "ab" against key "a" with name "b", attention 11 against 1, or tooltip
  // "1:a" would coincide if the fingerprint merely joined member texts. The two marked entries
  // read back to the defaults.
  const std::vector<std::string> texts = {
      "{}",
      R"({"tooltip":"a"})",
      R"({"attention":1})",
      R"({"attention":11})",
      R"({"muted":true})",
      R"({"apps":[]})",  // equal to {}
      R"({"apps":[{"key":"ab"}]})",
      R"({"apps":[{"key":"a","name":"b"}]})",
      R"({"apps":[{"key":"a"},{"key":"b"}]})",
      R"({"tooltip":"1:a"})",
      R"({"labels":{"open":"Open tidewarden"}})",  // equal to {}
      R"({"labels":{"quit":"x"}})",
  };
  std::vector<std::string> prints;
  for (const auto& t : texts) prints.push_back(summary_fingerprint(read(t.c_str())));
  EXPECT_EQ(prints[0], prints[5]);
  EXPECT_EQ(prints[0], prints[10]);
  std::set<std::string> distinct(prints.begin(), prints.end());
  // Twelve texts, two of them equal to the first, leave ten distinct fingerprints.
  EXPECT_EQ(distinct.size(), texts.size() - 2);
}

TEST(SanitizeLabel, CleansByCodePointAndCutsWithAnEllipsis) {
  struct Case {
    std::string in;
    std::size_t limit;
    std::string out;
  };
  // Control characters and whitespace code points (tab, newline, DEL, non-breaking and em spaces,
  // NEL) count as separators; runs collapse to one space and the ends are trimmed. The limit
  // counts code points, and an over-long label keeps limit minus one of them plus an ellipsis. So
  // 41 x with limit 40 give 39 x and the ellipsis, four é with limit 3 keep two, and with limit 1
  // only the ellipsis remains.
  const std::vector<Case> cases = {
      {"  Space   Game ", 90, "Space Game"},
      {"a\tb\nc\x7f" "d", 90, "a b c d"},
      {"a\u00A0\u2003b\u0085c", 90, "a b c"},  // NBSP, EM SPACE (White_Space), NEL (control)
      {"   ", 90, ""},
      {std::string(41, 'x'), 40, std::string(39, 'x') + "\u2026"},
      {std::string(40, 'x'), 40, std::string(40, 'x')},
      {"\u00e9\u00e9\u00e9\u00e9", 3, "\u00e9\u00e9\u2026"},  // never split inside a character
      {"\U0001F600\U0001F600", 1, "\u2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_label(c.in, c.limit), c.out) << c.in;
}

TEST(SlugKey, UnicodeLettersLowerCasedAndSeparatorsFolded) {
  // Letters take their full Unicode lowercase, so İ becomes i with a combining dot while ß stays.
  // Runs of other characters fold into one hyphen and are trimmed at the ends. A trailing "(3)" or
  // ": 3" is dropped while Arabic-Indic digits stay, "a·b" yields only "a", and a text with
  // nothing left becomes "sub".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Apps", "apps"}, {"My Games (3)", "my-games"}, {"  --x__y  ", "x-y"}, {"!!!", "sub"},
      {"Oyunlar: 3", "oyunlar"}, {"\u0130stanbul", "i\u0307stanbul"}, {"Stra\u00dfe", "stra\u00dfe"},
      {"\u0661\u0662 x", "\u0661\u0662-x"}, {"a\u00b7b", "a"}, {"", "sub"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(slug_key(in), out) << in;
}

TEST(MenuModel, StartUpModelJsonByteForByte) {
  // Must match byte for byte: members in the order kind, id, label, enabled, separators as bare
  // kind objects, no whitespace, and the Apps submenu holding a disabled placeholder.
  std::string text = menu_model_json(initial_tray_model());
  EXPECT_EQ(text,
            R"([{"kind":"item","id":"tray-open","label":"Open tidewarden","enabled":true},)"
            R"({"kind":"item","id":"tray-read","label":"Read the stores now","enabled":true},{"kind":"sep"},)"
            R"({"kind":"sub","key":"apps","label":"Apps","items":[{"kind":"item","id":"tray-none","label":"No apps yet","enabled":false}]},)"
            R"({"kind":"sep"},{"kind":"item","id":"tray-mute","label":"Mute notifications for 1 hour","enabled":true},)"
            R"({"kind":"item","id":"tray-update","label":"Check for updates","enabled":true},)"
            R"({"kind":"item","id":"tray-settings","label":"Settings","enabled":true},{"kind":"sep"},)"
            R"({"kind":"item","id":"tray-quit","label":"Quit tidewarden","enabled":true}])");
  // A final model built from an empty summary equals the start-up one, so an empty summary leaves
  // the menu as it was.
  EXPECT_TRUE(menu_models_equal(final_tray_model(read("{}")), initial_tray_model()));
}

TEST(MenuModel, AppItemsMutedLabelAndLimits) {
  json apps = json::array();
  apps.push_back({{"key", ""}, {"name", "skipped"}});
  apps.push_back({{"key", "tab\tkey"}, {"name", "skipped"}});
  // Two unusable keys (empty, and one holding a tab) come before 31 good ones; the two are skipped
  // and the rest are cut to 30 items.
  for (int i = 0; i < 31; ++i) apps.push_back({{"key", "k" + std::to_string(i)}, {"name", "n"}});
  TraySummary s = *read_tray_summary(json{{"apps", apps}, {"muted", true}});
  MenuModel m = final_tray_model(s);
  // Index 3 is the Apps submenu and index 5 the mute item, following the start-up layout of open,
  // read, separator, Apps, separator, mute.
  EXPECT_EQ(m[5].id, "tray-mute");
  EXPECT_EQ(m[5].label, "Unmute notifications");
  ASSERT_EQ(m[3].items.size(), 30u);
  EXPECT_EQ(m[3].items[0].id, "tray-app:k0");

  TraySummary one = read(R"({"apps":[{"key":"k","name":"  Space   Game ","state":"live"}]})");
  // The cleaned name and the state are joined by a middle dot with two spaces on each side; an
  // empty state leaves the name alone.
  EXPECT_EQ(tray_app_items(one.apps)[0].label, "Space Game  \u00b7  live");
  one.apps[0].state = "";
  EXPECT_EQ(tray_app_items(one.apps)[0].label, "Space Game");
  one.apps[0].key = std::string(250, 'z');
  // A 250-byte key is cut to 200 bytes in the item id.
  EXPECT_EQ(tray_app_items(one.apps)[0].id, "tray-app:" + std::string(200, 'z'));

  TraySummary empty_keys = read(R"({"apps":[{"key":""}]})");
  // An apps list whose entries are all skipped gives an empty submenu, unlike an empty list, which
  // gives the placeholder.
  EXPECT_TRUE(final_tray_model(empty_keys)[3].items.empty());
}

TEST(MenuModel, KeysDedupedEqualityAndPanelPaths) {
  MenuModel subs = {MenuNode::submenu("a", "A", {}), MenuNode::submenu("a", "A", {}), MenuNode::submenu("a-2", "A", {})};
  // The repeated "a" becomes "a-2", and the third entry already had that key.
  MenuModel d = dedupe_sub_keys(subs);
  EXPECT_EQ(d[0].key, "a");
  EXPECT_EQ(d[1].key, "a-2");
  EXPECT_EQ(d[2].key, "a-2");
  // An empty key is derived from the label through slug_key, and keys are made unique per level:
  // "X" and "x" both slug to "x", so the second becomes "x-2".
  MenuModel nested = {MenuNode::submenu("", "My Games (3)",
                                        {MenuNode::submenu("X", "x", {}), MenuNode::submenu("x", "x", {})})};
  MenuModel n = normalize_menu_keys(nested);
  EXPECT_EQ(n[0].key, "my-games");
  EXPECT_EQ(n[0].items[1].key, "x-2");

  MenuModel a = initial_tray_model(), b = initial_tray_model();
  EXPECT_TRUE(menu_models_equal(a, b));
  // Equality also compares the enabled flag, not just ids and labels.
  b[0].enabled = false;
  EXPECT_FALSE(menu_models_equal(a, b));

  // Each tuple is pinned, path and the expected result. An empty path is never gone, and a pinned
  // panel is not reported gone even when its path is missing. "apps" exists, while "apps" then "x"
  // does not.
  const std::vector<std::tuple<bool, std::vector<std::string>, bool>> paths = {
      {false, {}, false},        {true, {"gone"}, false}, {false, {"gone"}, true},
      {false, {"apps"}, false},  {false, {"apps", "x"}, true},
  };
  for (const auto& [pinned, path, gone] : paths) EXPECT_EQ(panel_path_gone(a, pinned, path), gone);
}

TEST(TrayMenuIds, CommandsAndRouteTexts) {
  EXPECT_EQ(parse_tray_menu_id("tray-open"), TrayCommand(TrayOpen{}));
  EXPECT_EQ(parse_tray_menu_id("tray-quit"), TrayCommand(TrayQuit{}));
  EXPECT_EQ(parse_tray_menu_id("tray-read"), TrayCommand(TrayAction{"read"}));
  EXPECT_EQ(parse_tray_menu_id("tray-mute"), TrayCommand(TrayAction{"mute-toggle"}));
  EXPECT_EQ(parse_tray_menu_id("tray-update"), TrayCommand(TrayNavigate{R"({"screen":"settings","section":"updates"})"}));
  // The app key after the prefix passes through whole, quote included, and comes back JSON-escaped
  // in a route whose members are sorted by name.
  EXPECT_EQ(parse_tray_menu_id("tray-app:ios:1:\"x"),
            TrayCommand(TrayNavigate{R"({"appId":"ios:1:\"x","screen":"app","tab":"releases"})"}));
  // Only exact ids match: the placeholder, an empty app key, another letter case and a trailing
  // space all give no command.
  for (const char* none : {"tray-none", "tray-app:", "Tray-open", "", "tray-open "})
    EXPECT_FALSE(parse_tray_menu_id(none).has_value()) << none;
}

TEST(ValidateRoute, ByteLimitsMembersAndScreens) {
  // Builds an object of exactly total bytes, whose padded x member takes up the length.
  auto with_pad = [](std::size_t total) {
    std::string head = R"({"screen":"app","x":")";
    std::string tail = R"("})";
    return head + std::string(total - head.size() - tail.size(), 'a') + tail;
  };
  std::string v300(300, 'v');
  // A route needs an object at the top with a known screen, and five members are refused. Values
  // must be strings without control characters, of at most 300 bytes: the 300-byte v value passes
  // and 301 fails.
  const std::vector<std::pair<std::string, bool>> cases = {
      {R"({"screen":"app"})", true},
      {with_pad(400).substr(0, 400), false},  // value over 300 bytes
      {R"({"screen":"settings","section":"updates"})", true},
      {R"({"screen":"nowhere"})", false},
      {R"({"tab":"x"})", false},
      {R"({"screen":"app","a":"1","b":"2","c":"3","d":"4"})", false},
      {R"({"screen":"app","a":1})", false},
      {"{\"screen\":\"app\",\"a\":\"x\ty\"}", false},
      {"{\"screen\":\"app\",\"a\":\"x\u0085y\"}", false},
      {R"({"screen":"app","a":")" + v300 + R"("})", true},
      {R"({"screen":"app","a":")" + v300 + R"(v"})", false},
      {"[\"screen\"]", false},
      {"not json", false},
  };
  for (const auto& [text, ok] : cases) EXPECT_EQ(validate_route(text), ok) << text;
  // Exactly 400 bytes can pass; 401 cannot.
  std::string base = R"({"screen":"app","a":")" + std::string(250, 'a') + R"(","b":")";
  // The base is 278 bytes, so 120 b's and the closing two bytes make 400, and 121 make 401. Both
  // values stay within 300 bytes, so only the total decides.
  std::string four = base + std::string(400 - base.size() - 2, 'b') + R"("})";
  ASSERT_EQ(four.size(), 400u);
  EXPECT_TRUE(validate_route(four));
  std::string five = base + std::string(401 - base.size() - 2, 'b') + R"("})";
  EXPECT_FALSE(validate_route(five));
}

TEST(TakePrintable, CountsKeptCharactersOnly) {
  // The limit counts kept code points: tabs, newlines and carriage returns are dropped and not
  // counted, and two é count as two, not four bytes.
  EXPECT_EQ(take_printable(std::string(100, 't'), 80), std::string(80, 't'));
  std::string tabs = std::string(75, 'x') + std::string(10, '\t');
  EXPECT_EQ(take_printable(tabs, 80), std::string(75, 'x'));
  EXPECT_EQ(take_printable("a\nb\r\nc", 240), "abc");
  EXPECT_EQ(take_printable("\u00e9\u00e9\u00e9", 2), "\u00e9\u00e9");
}

TEST(PendingRoute, FreshForWholeSecondsBelowTwoHours) {
  auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(10);
  // 7199.9 seconds still counts as 7199 whole seconds, below the 7200 that ends freshness.
  EXPECT_TRUE(pending_route_fresh(t0, t0 + std::chrono::milliseconds(7199900)));
  EXPECT_FALSE(pending_route_fresh(t0, t0 + std::chrono::seconds(7200)));
}

TEST(AttentionBadge, RedDotWithWhiteEdgeInTheTopRightCorner) {
  std::vector<std::uint8_t> img(32 * 32 * 4, 0);
  // The badge is drawn into RGBA, four bytes per pixel, row by row.
  draw_attention_badge(img, 32, 32);
  auto px = [&](int x, int y) {
    std::size_t i = (static_cast<std::size_t>(y) * 32 + x) * 4;
    return std::vector<int>{img[i], img[i + 1], img[i + 2], img[i + 3]};
  };
  // (22,9) lies in the filled dot and (22,1) in its white edge, while the bottom-left pixel stays
  // untouched.
  EXPECT_EQ(px(22, 9), (std::vector<int>{229, 57, 53, 255}));
  EXPECT_EQ(px(0, 31), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(px(22, 1), (std::vector<int>{255, 255, 255, 255}));  // inside the white ring
  std::vector<std::uint8_t> wrong(10, 7);
  // A buffer whose size is not width times height times four (4096 here) is left unchanged.
  draw_attention_badge(wrong, 32, 32);
  EXPECT_EQ(wrong, std::vector<std::uint8_t>(10, 7));
}

}  // namespace
}  // namespace tw
