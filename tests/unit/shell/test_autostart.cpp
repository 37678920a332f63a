/*
 * Tests the autostart entry writer. quote_exec_argument quotes one argument by the Desktop Entry
 * Exec rules, and exec_value joins the program and its extra arguments and adds key-file string
 * escapes on top. Autostart uses both to write, check and remove a .desktop file under a config
 * folder. exec_as_read_back reads a written file back the way a desktop would, so the round-trip
 * cases check both escaping layers together rather than their exact text. The file also covers how
 * the XDG config home is chosen and the running program's path.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "scratch_folder.h"
#include "shell/autostart.h"
#include "shell/xdg_dirs.h"

namespace tw::shell {
namespace {

using test::read_text;
using test::ScratchFolder;
using test::write_text;

// Extra arguments given to every Autostart here; exec_value puts them after the quoted program, as
// in the expected "... --hidden" lines.
const std::vector<std::string> kHidden = {"--hidden"};

// One table row: an argument and the exact Exec text quote_exec_argument must return for it.
struct QuoteCase {
  std::string argument;
  std::string quoted;
};

// Names a failing case by its argument alone, printed as a quoted string so spaces and escapes are
// visible.
void PrintTo(const QuoteCase& c, std::ostream* out) { *out << testing::PrintToString(c.argument); }

class QuoteExecArgumentTest : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteExecArgumentTest, Quotes) {
  EXPECT_EQ(quote_exec_argument(GetParam().argument), GetParam().quoted);
}

// In these rows, plain arguments pass through unchanged. An empty argument, or one with a space,
// quote, backslash, dollar, backtick, apostrophe or tilde, is wrapped in double quotes. Inside the
// quotes only the double quote, backslash, dollar and backtick get a backslash. A percent sign is
// doubled whether or not the argument is quoted, and '=', ',' and '+' on their own cause no
// quoting.
INSTANTIATE_TEST_SUITE_P(
    Arguments, QuoteExecArgumentTest,
    testing::Values(
        QuoteCase{"/usr/bin/tidewarden-desktop", "/usr/bin/tidewarden-desktop"},
        QuoteCase{"--hidden", "--hidden"}, QuoteCase{"", R"("")"},
        QuoteCase{"/opt/My Apps/tw", R"("/opt/My Apps/tw")"}, QuoteCase{R"(/opt/a"b)", R"("/opt/a\"b")"},
        QuoteCase{R"(/opt/a\b)", R"("/opt/a\\b")"}, QuoteCase{"/opt/$HOME/tw", R"("/opt/\$HOME/tw")"},
        QuoteCase{"/opt/`id`/tw", R"("/opt/\`id\`/tw")"}, QuoteCase{"/opt/it's/tw", R"("/opt/it's/tw")"},
        QuoteCase{"/opt/100%/tw", "/opt/100%%/tw"}, QuoteCase{"/opt/100% sure/tw", R"("/opt/100%% sure/tw")"},
        QuoteCase{"/opt/~x/tw", R"("/opt/~x/tw")"}, QuoteCase{"/opt/a=b,c+d/tw", "/opt/a=b,c+d/tw"}),
    [](const testing::TestParamInfo<QuoteCase>& info) { return "case" + std::to_string(info.index); });

TEST(ExecValue, StringEscapesComeAfterQuoting) {
  // A literal backslash in a quoted argument takes four backslashes in the file, a dollar
  // sign two backslashes.
  EXPECT_EQ(exec_value(R"(/opt/a\b)", kHidden), R"("/opt/a\\\\b" --hidden)");
  EXPECT_EQ(exec_value("/opt/$x", kHidden), R"("/opt/\\$x" --hidden)");
  // Control characters become the key file's \n and \t escapes, so the whole Exec value stays on
  // one line of the file.
  EXPECT_EQ(exec_value("/opt/a\nb", kHidden), R"("/opt/a\nb" --hidden)");
  EXPECT_EQ(exec_value("/opt/a\tb", kHidden), R"("/opt/a\tb" --hidden)");
}

// What a desktop reads back: the file as a key file, Exec split as the Desktop Entry rules
// say (GLib's shell-style splitting, then "%%" as "%").
std::vector<std::string> exec_as_read_back(const std::filesystem::path& file) {
  // The deleter ties the key file's lifetime to this scope, so every early return below frees it.
  std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> keys(g_key_file_new(), &g_key_file_free);
  // Any failure, here or during parsing, returns an empty vector; that never equals the expected
  // two-element list, so the test fails instead of crashing.
  if (!g_key_file_load_from_file(keys.get(), file.c_str(), G_KEY_FILE_NONE, nullptr)) return {};
  // g_key_file_get_string undoes the key file's string escapes, turning the doubled backslashes
  // written by exec_value back into the single ones of the quoted form.
  gchar* exec = g_key_file_get_string(keys.get(), "Desktop Entry", "Exec", nullptr);
  if (exec == nullptr) return {};
  gchar** argv = nullptr;
  // Shell-style parsing removes the double quotes and backslash escapes that quote_exec_argument
  // added.
  gboolean ok = g_shell_parse_argv(exec, nullptr, &argv, nullptr);
  g_free(exec);
  if (!ok) return {};
  std::vector<std::string> args;
  for (gchar** arg = argv; *arg != nullptr; ++arg) {
    std::string text;
    for (const char* p = *arg; *p != '\0'; ++p) {
      // Skips the first '%' of a pair, so "100%%" becomes "100%"; reading p[1] is safe because
      // p[0] is not the terminator.
      if (p[0] == '%' && p[1] == '%') ++p;
      text += *p;
    }
    args.push_back(text);
  }
  g_strfreev(argv);
  return args;
}

class ExecRoundTripTest : public testing::TestWithParam<std::string> {};

// Passes only when both escaping layers undo exactly, giving back the program path and "--hidden"
// as two separate arguments.
TEST_P(ExecRoundTripTest, DesktopReadsBackTheProgramAndHidden) {
  ScratchFolder scratch;
  Autostart autostart(scratch / "config", "tidewarden desktop", GetParam(), kHidden);
  ASSERT_TRUE(autostart.enable());
  EXPECT_EQ(exec_as_read_back(autostart.file()), (std::vector<std::string>{GetParam(), "--hidden"}));
}

// The programs include shell metacharacters, field codes like %f, a tab, a newline, non-ASCII
// UTF-8 bytes, and leading and trailing spaces, and each must come back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Programs, ExecRoundTripTest,
    testing::Values("/usr/bin/tidewarden-desktop", "/opt/My Apps/tidewarden-desktop", "/opt/q\"uote/tw",
                    "/opt/back\\slash/tw", "/opt/two\\\\back/tw", "/opt/$HOME/tw", "/opt/`id`/tw",
                    "/opt/100%/tw", "/opt/%f %u/tw", "/opt/it's/tw", "/opt/tab\there/tw", "/opt/new\nline/tw",
                    "/opt/caf\xC3\xA9/tw", "/opt/a;b|c&d>e<f*?#()~/tw", "/opt/ lead and trail /tw"),
    [](const testing::TestParamInfo<std::string>& info) { return "case" + std::to_string(info.index); });

TEST(Autostart, EnableDisableAndUserChoices) {
  ScratchFolder scratch;
  Autostart autostart(scratch / "config", "tidewarden desktop", "/usr/bin/tidewarden-desktop", kHidden);
  // The entry file sits in an autostart folder under the given config folder; until enable writes
  // it, is_enabled reports false.
  EXPECT_EQ(autostart.file(), scratch / "config" / "autostart" / "tidewarden-desktop.desktop");
  EXPECT_EQ(autostart.is_enabled(), false);

  ASSERT_TRUE(autostart.enable());
  EXPECT_EQ(autostart.is_enabled(), true);
  // Pins the whole file text, including key order and the trailing line feed.
  EXPECT_EQ(read_text(autostart.file()),
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=tidewarden desktop\n"
            "Exec=/usr/bin/tidewarden-desktop --hidden\nTerminal=false\nStartupNotify=false\n"
            "X-GNOME-Autostart-enabled=true\n");

  // Switched off in the desktop's own settings; enabling again turns it back on.
  for (const char* off : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
    // Replaces the entry with one the desktop switched off. is_enabled must honour either key, and
    // enable must rewrite the file rather than keep the stale key.
    write_text(autostart.file(), std::string("[Desktop Entry]\nType=Application\n") + off + "\n");
    EXPECT_EQ(autostart.is_enabled(), false) << off;
    ASSERT_TRUE(autostart.enable());
    EXPECT_EQ(autostart.is_enabled(), true) << off;
  }

  ASSERT_TRUE(autostart.disable());
  EXPECT_FALSE(std::filesystem::exists(autostart.file()));
  EXPECT_EQ(autostart.is_enabled(), false);
  // Disabling when the file is already gone still succeeds.
  EXPECT_TRUE(autostart.disable());
}

TEST(Autostart, EntryEnabledReadsOnlyTheDesktopEntryGroup) {
  // Only keys in the [Desktop Entry] group count. A Hidden=true in another group is ignored,
  // spaces around key and value are trimmed, and a commented-out line has no effect.
  EXPECT_TRUE(autostart_entry_enabled("[Desktop Entry]\nExec=x\n"));
  EXPECT_TRUE(autostart_entry_enabled("[Desktop Entry]\nHidden=false\n[Other]\nHidden=true\n"));
  EXPECT_FALSE(autostart_entry_enabled("# note\n[Desktop Entry]\n  Hidden = true \n"));
  EXPECT_TRUE(autostart_entry_enabled("[Desktop Entry]\n#Hidden=true\n"));
}

TEST(Autostart, FailuresAreErrorTexts) {
  ScratchFolder scratch;
  // A relative program path is refused with this exact message.
  Autostart relative(scratch / "config", "tidewarden desktop", "bin/tidewarden-desktop", kHidden);
  auto result = relative.enable();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "the program path is not absolute: bin/tidewarden-desktop");

  // A plain file where the config folder should be makes the write fail; only the message prefix
  // is checked.
  write_text(scratch / "file", "x");
  Autostart blocked(scratch / "file", "tidewarden desktop", "/usr/bin/tidewarden-desktop", kHidden);
  result = blocked.enable();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("cannot write ")) << result.error();
}

TEST(ConfigHome, XdgRules) {
  const std::filesystem::path home = "/home/ana";
  // An absolute config home is used as given. A relative, empty or missing one falls back to
  // .config under home, and with neither one usable the result is nullopt.
  EXPECT_EQ(config_home_from("/w/config", home), std::filesystem::path("/w/config"));
  EXPECT_EQ(config_home_from("relative/config", home), home / ".config");
  EXPECT_EQ(config_home_from("", home), home / ".config");
  EXPECT_EQ(config_home_from(std::nullopt, home), home / ".config");
  EXPECT_EQ(config_home_from("/w/config", std::nullopt), std::filesystem::path("/w/config"));
  EXPECT_EQ(config_home_from(std::nullopt, std::nullopt), std::nullopt);
}

TEST(CurrentProgramPath, IsAbsolute) {
  // Expects the absolute path of this test binary itself, named test_autostart.
  auto path = current_program_path();
  ASSERT_TRUE(path);
  EXPECT_TRUE(path->starts_with("/")) << *path;
  EXPECT_TRUE(path->ends_with("test_autostart")) << *path;
}

}  // namespace
}  // namespace tw::shell
