/*
 * Tests the start log in three layers. start_log_folder picks the log folder from an environment
 * snapshot, format_start_line builds one record line, and append_start_log writes that line using
 * the real environment. Folder cases check precedence and that paths are used as given. Line cases
 * check how arguments are quoted and escaped. The append tests swap environment variables through
 * EnvGuard and read the file back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

#include "scratch_folder.h"
#include "app/start_log.h"

namespace tw {
namespace {

using namespace std::string_literals;
using test::read_text;
using test::ScratchFolder;
using test::write_text;

struct FolderCase {
  const char* name;
  // Cases fill the three entries by position. The expected paths show them in the order appdata,
  // XDG data folder, home.
  StartLogEnv env;
  // nullopt means no folder can be chosen.
  std::optional<std::string> expected;
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

class StartLogFolderTest : public testing::TestWithParam<FolderCase> {};

TEST_P(StartLogFolderTest, ChoosesFolder) {
  const FolderCase& c = GetParam();
  auto folder = start_log_folder(c.env);
  // ASSERT ensures *c.expected is only dereferenced when both sides hold a value.
  ASSERT_EQ(folder.has_value(), c.expected.has_value());
  if (folder) {
    EXPECT_EQ(folder->string(), *c.expected);
  }
}

// An empty appdata value counts as set and yields a relative path. A relative XDG value is kept as
// is. Home, with .local/share appended, is used only when both others are absent.
INSTANTIATE_TEST_SUITE_P(
    Env, StartLogFolderTest,
    testing::Values(
        FolderCase{"none", {}, std::nullopt},
        FolderCase{
            "appdata_first", {"/w/appdata", "/w/xdg", "/home/ana"}, "/w/appdata/dev.tidewarden.desktop/logs"},
        FolderCase{"xdg_next", {std::nullopt, "/w/xdg", "/home/ana"}, "/w/xdg/dev.tidewarden.desktop/logs"},
        FolderCase{"home_last",
                   {std::nullopt, std::nullopt, "/home/ana"},
                   "/home/ana/.local/share/dev.tidewarden.desktop/logs"},
        FolderCase{"relative_xdg_unchanged",
                   {std::nullopt, "rel/data", "/home/ana"},
                   "rel/data/dev.tidewarden.desktop/logs"},
        FolderCase{"empty_appdata_is_present", {"", "/w/xdg", "/home/ana"}, "dev.tidewarden.desktop/logs"}),
    [](const testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

struct LineCase {
  const char* name;
  std::vector<std::string> args;
  std::string expected_args;
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class StartLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(StartLineTest, FormatsArguments) {
  const LineCase& c = GetParam();
  // Fixed time, folder and pid isolate the args part, where each argument is quoted and joined
  // with comma and space inside brackets.
  EXPECT_EQ(format_start_line(1700000000, c.args, "/home/ana", 4242),
            "1700000000 start 0.8.77 args=" + c.expected_args + " cwd=/home/ana pid=4242\n");
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, StartLineTest,
    testing::Values(
        LineCase{"none", {}, "[]"}, LineCase{"hidden", {"--hidden"}, R"(["--hidden"])"},
        LineCase{"several",
                 {"--hidden", "tidewarden://settings", ""},
                 R"(["--hidden", "tidewarden://settings", ""])"},
        LineCase{"quotes_and_backslashes", {R"(say "hi" \o/)", "it's"}, R"(["say \"hi\" \\o/", "it's"])"},
        LineCase{"named_escapes", {"a\tb\rc\nd"s, "nul\0end"s}, R"(["a\tb\rc\nd", "nul\0end"])"},
        LineCase{"other_controls", {"\x1b[0m\x7f\xC2\x85"}, R"(["\u{1b}[0m\u{7f}\u{85}"])"},
        LineCase{"unicode_kept",
                 {"caf\xC3\xA9 \xE2\x98\x95 \xF0\x9F\x8E\xAE"},
                 "[\"caf\xC3\xA9 \xE2\x98\x95 \xF0\x9F\x8E\xAE\"]"},
        // No-break space, zero-width space, line separator, a private-use character.
        LineCase{"unicode_not_printable",
                 {"\xC2\xA0|\xE2\x80\x8B|\xE2\x80\xA8|\xEE\x80\x80"},
                 R"(["\u{a0}|\u{200b}|\u{2028}|\u{e000}"])"},
        LineCase{"invalid_utf8", {"a\xFF"}, "[\"a\xEF\xBF\xBD\"]"}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// A negative clock value is written as 0, and an empty cwd still writes the cwd= key.
TEST(StartLine, ClockBefore1970WritesZero) {
  EXPECT_EQ(format_start_line(-3, {}, "", 7), "0 start 0.8.77 args=[] cwd= pid=7\n");
}

// Sets or unsets environment variables for one test and restores them afterwards.
class EnvGuard {
 public:
  // Only the first value seen for a name is saved, so setting a variable twice still restores its
  // value from before the test.
  void set(const char* name, const std::optional<std::string>& value) {
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name);
      // nullopt records that the variable was unset, so the destructor unsets it again rather than
      // leaving an empty value.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~EnvGuard() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

 private:
  // Holds each variable's value from before the test; nullopt means it was unset.
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(AppendStartLog, AppendsOneLinePerStart) {
  ScratchFolder scratch;
  EnvGuard env;
  env.set("APPDATA", std::nullopt);
  env.set("XDG_DATA_HOME", std::nullopt);
  // With APPDATA and XDG_DATA_HOME unset, HOME is the only source, so the log lands under
  // .local/share in the scratch folder.
  env.set("HOME", scratch.path().string());
  append_start_log({});
  append_start_log({"--hidden"});
  const auto text = read_text(scratch / ".local/share/dev.tidewarden.desktop/logs/start.log");
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  const std::string tail = " cwd=" + std::string(cwd) + " pid=" + std::to_string(::getpid()) + "\n";
  // Each call appends its own line. The text is split after the first newline and only each fixed
  // tail is checked, since the leading time varies.
  const std::size_t first_end = text.find('\n') + 1;
  const std::string first = text.substr(0, first_end), second = text.substr(first_end);
  EXPECT_TRUE(first.ends_with(" start 0.8.77 args=[]" + tail)) << first;
  EXPECT_TRUE(second.ends_with(" start 0.8.77 args=[\"--hidden\"]" + tail)) << second;
}

// APPDATA wins, and the XDG data folder must not even be created.
TEST(AppendStartLog, AppdataWinsOverTheDataFolder) {
  ScratchFolder scratch;
  EnvGuard env;
  env.set("APPDATA", (scratch / "appdata").string());
  env.set("XDG_DATA_HOME", (scratch / "data").string());
  env.set("HOME", scratch.path().string());
  append_start_log({});
  EXPECT_TRUE(std::filesystem::exists(scratch / "appdata/dev.tidewarden.desktop/logs/start.log"));
  EXPECT_FALSE(std::filesystem::exists(scratch / "data"));
}

// APPDATA names a regular file, so no log folder can be made under it. The call must return
// without throwing and leave the file unchanged.
TEST(AppendStartLog, UnwritableFolderIsSkippedSilently) {
  ScratchFolder scratch;
  write_text(scratch / "blocker", "x");
  EnvGuard env;
  env.set("APPDATA", (scratch / "blocker").string());
  append_start_log({"--hidden"});
  EXPECT_EQ(read_text(scratch / "blocker"), "x");
}

}  // namespace
}  // namespace tw
