/*
 * Tests tw::canonical_json, which turns a parsed JSON value into one fixed text or an error, and
 * tw::compare_utf16_keys, the key order it sorts members by. A parameterised suite checks the
 * written text for key order, integers, literals and string escapes, feeding each input both as
 * json and as ordered_json. A second suite checks that any number that is not a safe integer fails
 * the whole call with one message. Further tests refuse invalid UTF-8 and compare the key order
 * against std::u16string comparison, with keys built by two local encoders.
 */
#include "core/canonical_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// One input text and the only text it may produce; name becomes the test name through the
// instantiation's lambda.
struct TextCase {
  const char* name;
  std::string input;  // JSON text
  std::string expected;
};

class CanonicalText : public testing::TestWithParam<TextCase> {};

TEST_P(CanonicalText, WritesTheOneText) {
  const auto& c = GetParam();
  const auto out = tw::canonical_json(json::parse(c.input));
  // The streamed message is evaluated only when the assertion fails, so out.error() is read only
  // when there is no value.
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_EQ(*out, c.expected);
  // The same value held with its members in insertion order gives the same text.
  const auto ordered = tw::canonical_json(nlohmann::ordered_json::parse(c.input));
  ASSERT_TRUE(ordered.has_value());
  EXPECT_EQ(*ordered, c.expected);
}

// Keys sort by UTF-16 code units: upper case and '_' come before lower case, and a key that is a
// prefix of another comes first. Surrogate pairs use units 0xD800 to 0xDFFF, so keys above U+FFFF
// sort after U+D7FF but before U+E000 to U+FFFF, unlike code point order. Non-ASCII, '/' and DEL
// are written raw; only the short escapes and other controls are escaped.
INSTANTIATE_TEST_SUITE_P(
    Values, CanonicalText,
    testing::Values(
        TextCase{"members_sorted", R"({"b":1,"a":[true,null,"x"]})", R"({"a":[true,null,"x"],"b":1})"},
        TextCase{"members_sorted_any_order", R"({ "a" : [true, null, "x"], "b" : 1 })",
                 R"({"a":[true,null,"x"],"b":1})"},
        TextCase{"code_unit_order", R"({"a":1,"_":2,"B":3})", R"({"B":3,"_":2,"a":1})"},
        TextCase{"above_ffff_before_e000", R"({"\ue000":1,"\ud800\udc00":2})",
                 "{\"\xF0\x90\x80\x80\":2,\"\xEE\x80\x80\":1}"},
        TextCase{"above_ffff_before_ffff", R"({"\uffff":1,"\udbff\udfff":2})",
                 "{\"\xF4\x8F\xBF\xBF\":2,\"\xEF\xBF\xBF\":1}"},
        TextCase{"below_d800_before_above_ffff", R"({"\ud83d\ude00":1,"\ud7ff":2})",
                 "{\"\xED\x9F\xBF\":2,\"\xF0\x9F\x98\x80\":1}"},
        TextCase{"prefix_first", R"({"ab":1,"a":2,"":3})", R"({"":3,"a":2,"ab":1})"},
        TextCase{"nested_objects_sorted", R"({"z":{"y":[{"b":0,"a":-1}]},"m":{}})",
                 R"({"m":{},"z":{"y":[{"a":-1,"b":0}]}})"},
        TextCase{"largest_safe_integer", "9007199254740991", "9007199254740991"},
        TextCase{"smallest_safe_integer", "-9007199254740991", "-9007199254740991"},
        TextCase{"zero", "0", "0"}, TextCase{"negative_zero_integer", "-0", "0"},
        TextCase{"literals", "[null,true,false]", "[null,true,false]"}, TextCase{"empty_object", "{}", "{}"},
        TextCase{"empty_array", "[]", "[]"}, TextCase{"empty_string", R"("")", R"("")"},
        TextCase{"non_ascii_unchanged", R"("\u00e9")", "\"\xC3\xA9\""},
        TextCase{"astral_unchanged", R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
        TextCase{"short_escapes", R"("\"\\\b\t\n\f\r")", R"("\"\\\b\t\n\f\r")"},
        TextCase{"other_controls_as_u00xx", R"("\u0001\u001f\u0000\u000b")", R"("\u0001\u001f\u0000\u000b")"},
        TextCase{"slash_and_del_unchanged", R"("a\/b\u007f")", "\"a/b\x7F\""},
        TextCase{"keys_escaped_like_strings", R"({"a\tb":1})", R"({"a\tb":1})"}),
    [](const auto& info) { return info.param.name; });

// One input that canonical_json must refuse.
struct RefusedCase {
  const char* name;
  std::string input;
};

class CanonicalRefused : public testing::TestWithParam<RefusedCase> {};

// Every case gives the same message whether the bad number is at the top or nested after good
// members, so no partial text comes back.
TEST_P(CanonicalRefused, FailsWholeWithTheNumberText) {
  const auto out = tw::canonical_json(json::parse(GetParam().input));
  // The streamed *out runs only on failure, that is, only when a value exists.
  ASSERT_FALSE(out.has_value()) << *out;
  EXPECT_EQ(out.error(), "canonical: only safe integers are allowed as numbers");
}

// 9007199254740992 is 2^53, one past the largest safe integer 2^53-1 accepted above. 1.0 and 1e3
// are refused although integral, so the parsed number's kind counts, not only its range.
INSTANTIATE_TEST_SUITE_P(
    Values, CanonicalRefused,
    testing::Values(RefusedCase{"above_safe", "9007199254740992"},
                    RefusedCase{"below_safe", "-9007199254740992"},
                    RefusedCase{"unsigned_max", "18446744073709551615"}, RefusedCase{"integral_float", "1.0"},
                    RefusedCase{"exponent", "1e3"}, RefusedCase{"fraction", "0.5"},
                    RefusedCase{"deep_in_array", R"([1,2,[3,{"a":0.5}]])"},
                    RefusedCase{"member_after_good_ones", R"({"a":"x","b":{"c":1},"z":1.5})"}),
    [](const auto& info) { return info.param.name; });

// Each string must fail both as a value and as an object key; the key case checks only the
// failure, not the message.
TEST(CanonicalJson, RefusesStringsThatAreNotUtf8) {
  for (const std::string& bad : {std::string("\xC3"), std::string("\xED\xA0\x80"),  // surrogate
                                 std::string("\xC0\xAF"), std::string("\xF5\x80\x80\x80")}) {
    // Building json from a std::string does not check its bytes, so the invalid text reaches
    // canonical_json unchanged.
    const auto as_value = tw::canonical_json(json(bad));
    ASSERT_FALSE(as_value.has_value());
    EXPECT_EQ(as_value.error(), "canonical: strings must be valid UTF-8");
    json as_key = json::object();
    as_key[bad] = 1;
    EXPECT_FALSE(tw::canonical_json(as_key).has_value());
  }
}

// Builds UTF-8 and UTF-16 forms of a code point list, to check the key order against a
// plain comparison of UTF-16 code units.
std::string utf8_of(const std::vector<char32_t>& cps) {
  std::string out;
  for (char32_t cp : cps) {
    // The branches give 1, 2, 3 or 4 bytes for code points below 0x80, 0x800, 0x10000 and above.
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      // For 0xE9: 0xC0 | (0xE9 >> 6) = 0xC3, then 0x80 | (0xE9 & 0x3F) = 0xA9.
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::u16string utf16_of(const std::vector<char32_t>& cps) {
  std::u16string out;
  for (char32_t cp : cps) {
    if (cp < 0x10000) {
      out += static_cast<char16_t>(cp);
    } else {
      // For 0x1F600: 0x1F600 - 0x10000 = 0xF600; 0xF600 >> 10 = 0x3D gives 0xD83D, and 0xF600 &
      // 0x3FF = 0x200 gives 0xDE00.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  return out;
}

// The 16 points give 49 keys (the empty key, plus each point alone, followed by 'A' and after
// 'A'), so 2401 ordered pairs are each checked against std::u16string's three-way comparison.
TEST(CompareUtf16Keys, AgreesWithCodeUnitComparisonOnEveryPair) {
  const std::vector<char32_t> points = {0x00,  0x41,   0x5F,   0x61,   0x7F,   0x80,    0xE9,    0x7FF,
                                        0x800, 0xD7FF, 0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
  std::vector<std::vector<char32_t>> keys = {{}};
  for (char32_t a : points) {
    keys.push_back({a});
    keys.push_back({a, 0x41});
    keys.push_back({0x41, a});
  }
  for (const auto& a : keys) {
    for (const auto& b : keys) {
      const auto expected = utf16_of(a) <=> utf16_of(b);
      const auto got = tw::compare_utf16_keys(utf8_of(a), utf8_of(b));
      ASSERT_EQ(got, expected) << "keys " << testing::PrintToString(utf8_of(a)) << " and "
                               << testing::PrintToString(utf8_of(b));
    }
  }
}

// The keys are not valid UTF-8. std::sort needs a consistent order, and each neighbour pair must
// then compare strictly both ways, so no two distinct keys come out equal.
TEST(CompareUtf16Keys, IsATotalOrderEvenOnStrayBytes) {
  std::vector<std::string> keys = {"a",
                                   "\xFF",
                                   "\xC3",
                                   "\xC3\xA9",
                                   "\xC3"
                                   "a",
                                   "",
                                   "\xFF\xFF"};
  std::sort(keys.begin(), keys.end(),
            [](const auto& a, const auto& b) { return tw::compare_utf16_keys(a, b) < 0; });
  for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
    EXPECT_TRUE(tw::compare_utf16_keys(keys[i], keys[i + 1]) < 0);
    EXPECT_TRUE(tw::compare_utf16_keys(keys[i + 1], keys[i]) > 0);
  }
}

}  // namespace
