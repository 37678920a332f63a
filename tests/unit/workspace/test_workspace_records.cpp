// Settings and overrides as the commands decode and answer them, store app keys, record ids and
// time stamps.
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "core/ids.h"
#include "workspace/store_app_key.h"
#include "core/timefmt.h"
#include "workspace/records.h"
#include "workspace/json.h"

namespace tw {
namespace {

using nlohmann::json;

// Each case either decodes, and then settings_to_json must dump exactly the answer text, or fails
// with exactly the error text. In the first case only channel is given, so the answer shows every
// other field at its default, such as parallel 4, everyMinutes 15 and keepDays 30. In the second
// case the unknown member "other" is dropped, 255 and 4294967295 are accepted as the largest u8
// and u32, setting only quietHours.to leaves from at "23:00", and channel falls back to "stable".
TEST(WorkspaceRecords, SettingsDecoding) {
  const struct {
    const char* input;
    // A null pointer here means the input must decode, and answer is then checked.
    const char* error;   // nullptr: decodes
    const char* answer;  // settings_to_json of the result
  } cases[] = {
      {R"({"channel": "beta"})", nullptr,
       R"({"refresh":{"autoMinutes":0,"onLaunch":false,"parallel":4,"icons":true,"autoRead":true,)"
       R"("everyMinutes":15},"cache":{"keepDays":30},"notify":{"reviewState":true,"rejected":true,)"
       R"("approved":true,"live":true,"lowReviews":true,"crash":true,"quietHours":{"enabled":false,)"
       R"("from":"23:00","to":"08:00"}},"channel":"beta"})"},
      {R"({"refresh": {"parallel": 255, "autoMinutes": 4294967295}, "notify": {"quietHours": {"to": "09:00"}},
          "other": 1})",
       nullptr,
       R"({"refresh":{"autoMinutes":4294967295,"onLaunch":false,"parallel":255,"icons":true,"autoRead":true,)"
       R"("everyMinutes":15},"cache":{"keepDays":30},"notify":{"reviewState":true,"rejected":true,)"
       R"("approved":true,"live":true,"lowReviews":true,"crash":true,"quietHours":{"enabled":false,)"
       R"("from":"23:00","to":"09:00"}},"channel":"stable"})"},
      {R"({"refresh": {"parallel": 256}})", "invalid value: integer `256`, expected u8", nullptr},
      {R"({"refresh": {"everyMinutes": 4294967296}})", "invalid value: integer `4294967296`, expected u32",
       nullptr},
      {R"({"cache": {"keepDays": -1}})", "invalid value: integer `-1`, expected u32", nullptr},
      {R"({"refresh": {"autoMinutes": "5"}})", "invalid type: string \"5\", expected u32", nullptr},
      {R"({"refresh": {"onLaunch": 1}})", "invalid type: integer `1`, expected a boolean", nullptr},
      {R"({"refresh": null})", "invalid type: null, expected struct RefreshSettings", nullptr},
      {R"({"channel": null})", "invalid type: null, expected a string", nullptr},
      {R"([])", "invalid type: sequence, expected struct Settings", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // Plain json::parse is used here, so duplicate members are tested separately with
    // parse_json_keeping_duplicates.
    const auto decoded = decode_settings(json::parse(c.input));
    if (c.error) {
      ASSERT_FALSE(decoded);
      EXPECT_EQ(decoded.error(), c.error);
    } else {
      // Streaming the error makes a case that should decode show the decoder's message when it
      // fails.
      ASSERT_TRUE(decoded) << decoded.error();
      // The dumped text is compared whole, so a changed default or a missing field fails the case.
      EXPECT_EQ(settings_to_json(*decoded).dump(), c.answer);
    }
  }
}

// An empty object answers with all five lists empty. In the second case the unknown "extra" member
// of a link is dropped, and the answer shows the order in which overrides_to_json writes each
// record, such as ios before android in an unpair.
TEST(WorkspaceRecords, OverridesDecoding) {
  const struct {
    const char* input;
    const char* error;
    const char* answer;
  } cases[] = {
      {"{}", nullptr, R"({"pairs":[],"unpairs":[],"links":[],"appStudio":[],"ignored":[]})"},
      {R"({"ignored": ["app:x", "project:y"], "appStudio": [{"studio": "s", "key": "k"}],
          "links": [{"key": "k", "project": "p", "extra": 1}],
          "unpairs": [{"android": "a", "ios": "i"}]})",
       nullptr,
       R"({"pairs":[],"unpairs":[{"ios":"i","android":"a"}],"links":[{"key":"k","project":"p"}],)"
       R"("appStudio":[{"key":"k","studio":"s"}],"ignored":["app:x","project:y"]})"},
      {R"({"links": [{"key": "k"}]})", "missing field `project`", nullptr},
      {R"({"appStudio": [{"key": "k", "studio": 5}]})", "invalid type: integer `5`, expected a string",
       nullptr},
      {R"({"pairs": {}})", "invalid type: map, expected a sequence", nullptr},
      {R"({"ignored": [null]})", "invalid type: null, expected a string", nullptr},
      {R"({"pairs": [["i", "a"]]})", "invalid type: sequence, expected struct Pair", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto decoded = decode_overrides(json::parse(c.input));
    if (c.error) {
      ASSERT_FALSE(decoded);
      EXPECT_EQ(decoded.error(), c.error);
    } else {
      ASSERT_TRUE(decoded) << decoded.error();
      EXPECT_EQ(overrides_to_json(*decoded).dump(), c.answer);
    }
  }
}

// parse_json_keeping_duplicates keeps repeated members, so the decoders can report them both at
// the top level and two objects deep.
TEST(WorkspaceRecords, DuplicateMembersAreSeenInsideEveryRecord) {
  const struct {
    const char* input;
    const char* error;
  } cases[] = {
      {R"({"notify": {"quietHours": {"enabled": true, "enabled": false}}})", "duplicate field `enabled`"},
      {R"({"refresh": {}, "refresh": {}})", "duplicate field `refresh`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto decoded = decode_settings(*parse_json_keeping_duplicates(c.input));
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), c.error);
  }
  // Duplicates are also caught inside a record held in a list, even when another member (project)
  // sits between the two keys.
  const auto overrides = decode_overrides(
      *parse_json_keeping_duplicates(R"({"links": [{"key": "a", "project": "p", "key": "b"}]})"));
  ASSERT_FALSE(overrides);
  EXPECT_EQ(overrides.error(), "duplicate field `key`");
}

// A missing logo is written as JSON null, not left out of the answer.
TEST(WorkspaceRecords, StudioAnswerForm) {
  EXPECT_EQ(studio_to_json({"s", "Nova", "rose", std::nullopt, "t"}).dump(),
            R"({"id":"s","name":"Nova","color":"rose","logo":null,"created":"t"})");
}

// A key has the form platform:account:app. A failure message is "store app key ", then the whole
// key, then either the bad-account text or the shape text. The account must be exactly 16
// lowercase hex digits; "ios" and "" have no account part and also get the bad-account text. iOS
// app ids are 1 to 20 digits, so 20 pass and 21 fail. Android packages need at least two
// dot-separated segments, each starting with a letter, with no empty segment and no dash. "c."
// plus 153 x's is 155 characters and passes, while 156 fails. Platforms must be lowercase: "web"
// and "IOS" fail on shape.
TEST(WorkspaceRecords, StoreAppKeys) {
  const std::string account = "0123456789abcdef";
  // The leading ": " joins this text onto the key in the expected message.
  const std::string shape = ": ios:<account>:<app id> or android:<account>:<package>";
  const struct {
    std::string key;
    std::string error;  // empty: parses
    StorePlatform platform;
    std::string app;
  } cases[] = {
      {"ios:" + account + ":123", "", StorePlatform::ios, "123"},
      {"ios:" + account + ":12345678901234567890", "", StorePlatform::ios, "12345678901234567890"},
      {"ios:" + account + ":123456789012345678901", shape, {}, {}},
      {"ios:" + account + ":", shape, {}, {}},
      {"ios:" + account + ":12a", shape, {}, {}},
      {"ios:" + account + ":1:2", shape, {}, {}},
      {"ios:0123456789ABCDEF:123", ": bad account id", {}, {}},
      {"ios:0123456789abcde:123", ": bad account id", {}, {}},
      {"ios", ": bad account id", {}, {}},
      {"", ": bad account id", {}, {}},
      {"android:" + account + ":com.example.game", "", StorePlatform::android, "com.example.game"},
      {"android:" + account + ":a.b_2.C3", "", StorePlatform::android, "a.b_2.C3"},
      {"android:" + account + ":game", shape, {}, {}},
      {"android:" + account + ":1com.example", shape, {}, {}},
      {"android:" + account + ":com..example", shape, {}, {}},
      {"android:" + account + ":com.example.", shape, {}, {}},
      {"android:" + account + ":com.exa-mple", shape, {}, {}},
      {"android:" + account + ":c." + std::string(153, 'x'), "", StorePlatform::android,
       "c." + std::string(153, 'x')},
      {"android:" + account + ":c." + std::string(154, 'x'), shape, {}, {}},
      {"web:" + account + ":123", shape, {}, {}},
      {"IOS:" + account + ":123", shape, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const auto parsed = parse_store_app_key(c.key);
    if (c.error.empty()) {
      ASSERT_TRUE(parsed) << parsed.error();
      // The account comes back as its own field, apart from the platform and the app.
      EXPECT_EQ(*parsed, (StoreAppKey{c.platform, account, c.app}));
    } else {
      ASSERT_FALSE(parsed);
      EXPECT_EQ(parsed.error(), "store app key " + c.key + c.error);
    }
  }
}

// new_record_id can fail, which is why it answers an expected. Sixty-four ids must all be valid
// and all differ.
TEST(WorkspaceRecords, RecordIdsAreSixteenLowerCaseHexDigits) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const auto id = new_record_id();
    ASSERT_TRUE(id) << id.error();
    EXPECT_TRUE(is_record_id(*id)) << *id;
    seen.insert(*id);
  }
  EXPECT_EQ(seen.size(), 64u);
  // The three rejects cover an uppercase digit, seventeen characters, and a non-hex letter.
  EXPECT_FALSE(is_record_id("0123456789abcdeF"));
  EXPECT_FALSE(is_record_id("0123456789abcdefa"));
  EXPECT_FALSE(is_record_id("0123456789abcdeg"));
}

TEST(WorkspaceRecords, TimeStamps) {
  using namespace std::chrono;
  // The 999 milliseconds check that stamps drop fractions instead of rounding: 05.999 is still
  // written as 05.
  const auto when = sys_days{year{2025} / 1 / 2} + hours{3} + minutes{4} + seconds{5} + milliseconds{999};
  EXPECT_EQ(utc_timestamp(when), "2025-01-02T03:04:05Z");
  // Removing dashes and colons turns the ISO stamp into its compact form.
  EXPECT_EQ(strip_dashes_colons(utc_timestamp(when)), "20250102T030405Z");
  EXPECT_EQ(utc_timestamp(sys_days{year{1999} / 12 / 31} + hours{23} + minutes{59} + seconds{59}),
            "1999-12-31T23:59:59Z");
  // compact_timestamp reads the current time, so only its shape is checked: eight date digits,
  // then T, then six time digits, then Z, which is 16 characters in all.
  const std::string compact = compact_timestamp();
  ASSERT_EQ(compact.size(), 16u);
  EXPECT_EQ(compact[8], 'T');
  EXPECT_EQ(compact[15], 'Z');
}

}  // namespace
}  // namespace tw
