// The finding record, its checks, the prompt and the text helpers.
#include "ai_fix/finding.h"
#include "workspace/json.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

using OJson = nlohmann::ordered_json;

// Passes every check with store apple, so each table case below changes only what it tests.
AiFinding good_finding() {
  AiFinding f;
  f.rule = "ios-privacy-manifest";
  f.guideline = "5.1.1";
  f.store = "apple";
  f.title = "No privacy manifest";
  f.fix = "Add PrivacyInfo.xcprivacy";
  f.skill = "privacy-manifest";
  return f;
}

// Duplicate keys are kept while parsing so the reader can refuse them. The result is "ok" or the
// reader's exact error text.
std::string read_error(std::string_view text) {
  auto parsed = parse_json_keeping_duplicates(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  auto f = read_ai_finding(*parsed);
  return f ? std::string("ok") : f.error();
}

TEST(AiFindingReader, RefusesMissingDuplicateAndWrongTypes) {
  // The six required string fields. Evidence and unknown keys may be added or left out.
  const std::string base = R"("rule":"r","guideline":"g","store":"apple","title":"t","fix":"f","skill":"s")";
  struct Case {
    std::string json;
    std::string reason;
  } cases[] = {
      {"{" + base + "}", "ok"},
      {"{" + base + R"(,"extra":[1,2],"evidence":[{"file":"a","line":3,"text":null,"more":1}])" + "}", "ok"},
      {R"({"rule":"r","guideline":"g","store":"apple","title":"t","skill":"s"})", "missing field `fix`"},
      {R"({"guideline":"g","store":"apple","title":"t","fix":"f","skill":"s"})", "missing field `rule`"},
      {"{" + base + R"(,"rule":"again"})", "duplicate field `rule`"},
      {"{" + base + R"(,"evidence":[{"file":"a","line":1,"line":2}]})", "duplicate field `line`"},
      {R"("text")", "invalid type: string \"text\", expected struct AiFinding"},
      {"[1]", "invalid type: sequence, expected struct AiFinding"},
      {"null", "invalid type: null, expected struct AiFinding"},
      {"{" + base + R"(,"evidence":[3]})", "invalid type: integer `3`, expected struct Evidence"},
      {"{" + base + R"(,"evidence":{}})", "invalid type: map, expected a sequence"},
      {"{" + base + R"(,"evidence":[{"file":"a","line":"3"}]})", "invalid type: string \"3\", expected u64"},
      {"{" + base + R"(,"evidence":[{"file":"a","line":-1}]})", "invalid value: integer `-1`, expected u64"},
      {"{" + base + R"(,"evidence":[{"file":"a","line":1.5}]})", "invalid type: floating point `1.5`, expected u64"},
      {"{" + base + R"(,"evidence":[{"line":1}]})", "missing field `file`"},
      {"{" + base + R"(,"evidence":[{"file":"a","line":1,"text":5}]})", "invalid type: integer `5`, expected a string"},
      {R"({"rule":7})", "invalid type: integer `7`, expected a string"},
  };
  // Unknown keys, a nested extra key and a null evidence text are all accepted. Duplicates are
  // caught inside evidence entries too. A line must be a non-negative integer, so a string, -1 and
  // 1.5 each fail with their own message.
  for (const auto& c : cases) EXPECT_EQ(read_error(c.json), c.reason) << c.json;
}

TEST(AiFindingChecks, RunInOrderWithTheirMessages) {
  struct Case {
    std::function<void(AiFinding&)> change;
    std::string message;
  } cases[] = {
      {[](AiFinding& f) { f.store = "Apple"; }, "bad store"},
      {[](AiFinding& f) { f.store = "ios"; }, "bad store"},
      {[](AiFinding& f) { f.store = "play"; }, ""},
      {[](AiFinding& f) { f.rule = std::string(65, 'a'); f.store = "x"; }, "bad rule or skill"},
      {[](AiFinding& f) { f.rule = std::string(64, 'a'); }, ""},
      {[](AiFinding& f) { f.skill.clear(); }, "bad rule or skill"},
      {[](AiFinding& f) { f.rule = "a b"; }, "bad rule or skill"},
      {[](AiFinding& f) { f.rule = "a.b"; }, "bad rule or skill"},
      {[](AiFinding& f) { f.title = std::string(2000, 'x'); }, ""},
      {[](AiFinding& f) { f.title = std::string(2001, 'x'); }, "finding too long"},
      {[](AiFinding& f) { f.title.clear(); }, "finding too long"},
      {[](AiFinding& f) { f.guideline = std::string(200, 'g'); }, ""},
      {[](AiFinding& f) { f.guideline = std::string(201, 'g'); }, "finding too long"},
      {[](AiFinding& f) { f.fix = std::string(4000, 'f'); }, ""},
      {[](AiFinding& f) { f.fix = std::string(4001, 'f'); }, "finding too long"},
      {[](AiFinding& f) { f.evidence.resize(20); }, ""},
      {[](AiFinding& f) { f.evidence.resize(21); }, "finding too long"},
  };
  // Each case starts from the good finding. An empty expected message means the prompt was built.
  for (const auto& c : cases) {
    AiFinding f = good_finding();
    c.change(f);
    // The checks run inside prompt building, so a failing finding never yields a prompt. Rule and
    // skill are checked before store: a 65-character rule with store x reports bad rule or skill,
    // not bad store.
    auto prompt = build_ai_fix_prompt(f);
    // The limits shown are: store exactly apple or play (case-sensitive); rule and skill
    // non-empty, at most 64 characters, with no space or dot; title 1 to 2000; guideline up to
    // 200; fix up to 4000; evidence up to 20 items. An empty title counts as too long.
    EXPECT_EQ(prompt ? std::string() : prompt.error(), c.message);
  }
}

// The whole prompt is compared literally, so any change to its wording must be mirrored here.
TEST(AiFixPrompt, IsTheFixedTextByteForByte) {
  AiFinding f = good_finding();
  // An item with text prints two spaces and the text in parentheses after file:line, while one
  // without text prints only file:line.
  f.evidence = {{"a.txt", 3, "x"}, {"b/c.txt", 40, std::nullopt}};
  auto prompt = build_ai_fix_prompt(f);
  ASSERT_TRUE(prompt);
  EXPECT_EQ(*prompt,
            "Fix one App Store rejection risk that `tidewarden scan` found in this app folder.\n"
            "\n"
            "Finding (ios-privacy-manifest, 5.1.1): No privacy manifest\n"
            "Evidence:\n"
            "- a.txt:3  (x)\n"
            "- b/c.txt:40\n"
            "Suggested fix: Add PrivacyInfo.xcprivacy\n"
            "Background: the tidewarden skill \"privacy-manifest\" covers this topic.\n"
            "\n"
            "Rules:\n"
            "- Change only what this finding needs, in as few files and lines as possible. No refactoring, "
            "reformatting or unrelated edits.\n"
            "- Only read and edit files in this folder. Do not run commands, install packages, use the network, "
            "commit or push.\n"
            "- Never invent an answer only the owner can give (export compliance, Data safety, App Privacy, age "
            "rating, a purpose the app does not have). If the fix needs one, change nothing and say what the owner "
            "must decide.\n"
            "- Keep the project's style (indentation, quoting, file format).\n"
            "- When done, say in one to three lines what you changed and why.\n");
  f.store = "play";
  // Only the store name changes with the store: play gives Google Play in the first line.
  EXPECT_TRUE(build_ai_fix_prompt(f)->starts_with("Fix one Google Play rejection risk"));
}

// Returns the lines between "Evidence:" and "Suggested fix:". The 10 is the length of
// "Evidence:\n".
std::string evidence_block(const AiFinding& f) {
  auto prompt = build_ai_fix_prompt(f);
  EXPECT_TRUE(prompt);
  auto from = prompt->find("Evidence:\n") + 10;
  return prompt->substr(from, prompt->find("Suggested fix:") - from);
}

TEST(AiFixPrompt, EvidenceKeepsFiveSafeItemsAndCleansTexts) {
  AiFinding f = good_finding();
  // No evidence at all and evidence with only unsafe paths give the same placeholder line.
  EXPECT_EQ(evidence_block(f), "- (no file named: find where it lives first)\n");
  // The five are refused as a parent escape, an absolute path, a leading dash, a backslash path
  // with a colon, and a .. segment in the middle.
  f.evidence = {{"../secret", 1, {}}, {"/etc/hosts", 1, {}}, {"-rf", 1, {}}, {"C:\\x", 1, {}}, {"a/../b", 1, {}}};
  EXPECT_EQ(evidence_block(f), "- (no file named: find where it lives first)\n");

  f.evidence = {{"../x", 1, {}}, {"/x", 1, {}}, {"-x", 1, {}}};
  for (int i = 1; i <= 6; ++i) f.evidence.push_back({"f" + std::to_string(i), static_cast<std::uint64_t>(i), {}});
  // Unsafe items are dropped before counting. Of the six safe ones only the first five are kept,
  // so f6 is missing.
  EXPECT_EQ(evidence_block(f), "- f1:1\n- f2:2\n- f3:3\n- f4:4\n- f5:5\n");

  f.evidence = {{"a", 1, "   "}, {"b", 2, std::string(250, 'y')}, {"c", 3, " line\nbreak "}};
  // Whitespace-only text is left out entirely. 250 characters become 200 plus "...". A newline
  // becomes a space and the ends are trimmed.
  EXPECT_EQ(evidence_block(f), "- a:1\n- b:2  (" + std::string(200, 'y') + "...)\n- c:3  (line break)\n");
}

TEST(AiFixPrompt, CleansTitleGuidelineAndFix) {
  AiFinding f = good_finding();
  f.title = "  two\nlines  ";
  // The title is flattened to one line and trimmed before it goes into the Finding line.
  EXPECT_NE(build_ai_fix_prompt(f)->find("): two lines\n"), std::string::npos);
  f.title = std::string(700, 'T');
  // In the prompt the title is cut at 600 characters, even though the check accepts up to 2000.
  EXPECT_NE(build_ai_fix_prompt(f)->find("): " + std::string(600, 'T') + "...\n"), std::string::npos);
}

TEST(SanitizeLine, CountsCharactersAndTrimsUnicodeWhiteSpace) {
  // Tab, carriage return and newline each become one space, and the trailing one is then trimmed.
  EXPECT_EQ(sanitize_line("a\tb\rc\n", 200), "a b c");
  EXPECT_EQ(sanitize_line("\xE3\x80\x80 x \xC2\xA0", 200), "x");  // ideographic and no-break spaces
  EXPECT_EQ(sanitize_line("\xC2\x85x", 200), "x");                 // NEL is a control character
  // The limit counts characters, not bytes: three two-byte characters with a limit of 2 keep two
  // whole characters and add "...".
  EXPECT_EQ(sanitize_line("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9...");
  // Text exactly at the limit gets no ellipsis.
  EXPECT_EQ(sanitize_line("abc", 3), "abc");
  EXPECT_EQ(sanitize_line("   ", 200), "");
}

TEST(SafeRelativePath, FollowsItsRules) {
  // Dot segments other than .. are allowed, as are empty segments and non-ASCII letters.
  for (std::string_view ok : {"a/./b", "dir//file", "...", "a/.../b", "./x", "d\xC3\xA9j\xC3\xA0.txt"})
    EXPECT_TRUE(is_safe_relative_path(ok)) << ok;
  // Refused: empty, .. as any segment, a backslash anywhere, a colon, a leading dash or slash, and
  // control bytes such as tab and DEL.
  for (std::string_view bad : {"", "a\\..\\b", "..", "a/..", "a:b", "-f", "/etc", "\\x", "a\tb", "a\x7f"})
    EXPECT_FALSE(is_safe_relative_path(bad)) << bad;
  EXPECT_TRUE(is_safe_relative_path(std::string(1000, 'a')));
  // 1000 is the longest accepted path; one more is refused.
  EXPECT_FALSE(is_safe_relative_path(std::string(1001, 'a')));
  EXPECT_FALSE(is_safe_relative_path("a\xC2\x80" "b"));  // U+0080 is a control character
}

}  // namespace
}  // namespace tw
