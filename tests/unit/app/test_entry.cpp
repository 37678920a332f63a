#include "app/entry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

using tw::Mode;

TEST(Entry, ModeFromArguments) {
  struct Case {
    std::vector<std::string> args;
    Mode mode;
  };
  const std::vector<Case> cases = {
      {{}, Mode::run},
      {{"--version"}, Mode::version},
      {{"--version", "--self-test"}, Mode::version},
      {{"--self-test", "--version"}, Mode::self_test},
      {{"--hidden", "--self-test"}, Mode::self_test},
      {{"--hidden", "--version"}, Mode::run},
      {{"--Version"}, Mode::run},
      {{"--version=1"}, Mode::run},
      {{"-v"}, Mode::run},
      {{"--self-test=1"}, Mode::run},
  };
  for (const auto& c : cases) EXPECT_EQ(tw::choose_mode(c.args), c.mode) << testing::PrintToString(c.args);
}

TEST(Entry, LossyUtf8) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"--version", "--version"},
      {"ça\xC3\xA7", "ça\xC3\xA7"},
      {"\xFF--version", "\xEF\xBF\xBD--version"},
      {"a\xC3", "a\xEF\xBF\xBD"},
      {"\xE2\x82", "\xEF\xBF\xBD"},              // truncated three-byte sequence: one replacement
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate half
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong
  };
  for (const auto& c : cases) EXPECT_EQ(tw::lossy_utf8(c.in), c.out);
}

namespace {

struct Output {
  std::string out;
  int status;
};

Output run(const std::string& args) {
  std::string cmd = std::string(TW_BINARY_DIR) + "/tidewarden-desktop " + args + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  Output o{{}, -1};
  char buf[256];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) o.out.append(buf, n);
  int st = pclose(p);
  o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return o;
}

}  // namespace

TEST(Entry, VersionBannerIsExact) {
  for (const char* args : {"--version", "--version --self-test", "--version --hidden"}) {
    auto o = run(args);
    EXPECT_EQ(o.out, "tidewarden-desktop 0.8.77\n") << args;
    EXPECT_EQ(o.status, 0) << args;
  }
}

TEST(Entry, VersionBannerWithClosedStandardInputAndError) {
  auto o = run("--version <&- 2>&-");
  EXPECT_EQ(o.out, "tidewarden-desktop 0.8.77\n");
  EXPECT_EQ(o.status, 0);
}
