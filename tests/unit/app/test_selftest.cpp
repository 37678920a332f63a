/*
 * Tests the self-test, which starts the sidecar next to the executable, sends it one session.hello
 * request and returns a status and a text. FakeProgram supplies a scratch program folder with a
 * scripted sidecar whose behaviour is chosen through FAKE_* settings. options_for points the
 * self-test at it with a fixed secret and an answer limit. Each case checks the exact report or
 * error text. It then uses expect_nothing_left to confirm every started process ended and the home
 * folder stayed empty. The last test runs the built binary with a bare environment.
 */
#include "fake_sidecar.h"
#include "app/selftest.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

namespace tw {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::FakeProgram;
using testing::process_gone;

using Settings = std::map<std::string, std::string>;

// Byte i is i*7 cast to uint8_t, so bytes 0, 1 and 2 are 0x00, 0x07 and 0x0e, which is how the
// expected secret in the hello text begins.
SessionSecret fixed_secret() {
  SessionSecret s{};
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(i * 7);
  return s;
}

// The executable path and the secret come from the fake instead of the real process and random
// source, so the request and the spawned sidecar are deterministic.
SelfTestOptions options_for(const FakeProgram& program, std::chrono::milliseconds limit = 30s) {
  SelfTestOptions options;
  options.current_exe = [path = program.program()] {
    return std::expected<std::filesystem::path, std::string>(path);
  };
  options.draw_secret = [] { return std::expected<SessionSecret, std::string>(fixed_secret()); };
  // Only timeout cases pass a shorter limit; the rest keep the 30 s default.
  options.answer_limit = limit;
  return options;
}

// Processes may linger briefly after self_test returns, so each pid is polled with eventually
// rather than checked once.
void expect_nothing_left(const FakeProgram& program) {
  for (pid_t pid : program.started())
    EXPECT_TRUE(testing::eventually([&] { return process_gone(pid); })) << pid;
  EXPECT_TRUE(std::filesystem::is_empty(program.home()));
}

TEST(SelfTest, ReportsAProperHandshake) {
  // sidecar is the expected value of the report's sidecar field: a version string, or null when
  // the fake leaves out the server version.
  struct Case {
    Settings settings;
    json sidecar;
  } cases[] = {
      {{}, "9.8.7"},
      {{{"FAKE_MODE", "text-then-answer"}}, "9.8.7"},
      {{{"FAKE_MODE", "no-server-version"}}, nullptr},
  };
  for (const auto& c : cases) {
    FakeProgram program(c.settings);
    SelfTestOutcome outcome = self_test(options_for(program));
    // ASSERT ends this case, so the parse below is never handed an error message.
    ASSERT_EQ(outcome.status, 0) << outcome.text;
    json report = json::parse(outcome.text);
    // ms is elapsed time and varies from run to run, so it is read from the report and spliced
    // into the expected text. Every other field is still compared exactly, in sorted key order.
    ASSERT_TRUE(report["ms"].is_number_unsigned());
    EXPECT_EQ(outcome.text, R"({"app":"0.8.77","arch":"x86_64","methods":2,"ms":)" + report["ms"].dump() +
                                R"(,"ok":true,"os":"linux","protocol":"tidewarden-desktop/1","sidecar":)" +
                                c.sidecar.dump() + "}");
    // The fake records the request it received. It must be one line with id 1, the client name and
    // version, and the secret as lowercase hex of fixed_secret.
    EXPECT_EQ(testing::read_file(program.records() / "hello"),
              R"({"id":1,"jsonrpc":"2.0","method":"session.hello","params":{"client":)"
              R"({"name":"tidewarden-desktop-self-test","version":"0.8.77"},"secret":")"
              "00070e151c232a31383f464d545b626970777e858c939aa1a8afb6bdc4cbd2d9"
              "\"}}\n");
    expect_nothing_left(program);
  }
}

TEST(SelfTest, FailuresOfTheSidecarsAnswer) {
  struct Case {
    Settings settings;
    // Only the timeout case shortens the limit, to 1 s, and its message quotes the limit in whole
    // seconds.
    std::chrono::milliseconds limit;
    std::string message;
  } cases[] = {
      {{{"FAKE_MODE", "id2-only"}}, 1s, "no answer to session.hello within 1 s"},
      {{{"FAKE_MODE", "hello-error"}},
       30s,
       R"(session.hello failed: {"code":7,"data":{"why":"test"},"message":"nope"})"},
      {{{"FAKE_MODE", "result-and-error"}}, 30s, R"(session.hello failed: {"code":1,"message":"both"})"},
      {{{"FAKE_MODE", "no-protocol"}}, 30s, "unsupported sidecar protocol ''"},
      {{{"FAKE_PROTOCOL", "tidewarden-desktop/2"}},
       30s,
       "unsupported sidecar protocol 'tidewarden-desktop/2'"},
      {{{"FAKE_MODE", "no-methods"}}, 30s, "the sidecar announced no methods"},
      {{{"FAKE_METHODS", "{}"}}, 30s, "the sidecar announced no methods"},
  };
  for (const auto& c : cases) {
    // The sidecar's error object appears in the message as compact JSON with sorted keys.
    SCOPED_TRACE(c.message);
    FakeProgram program(c.settings);
    SelfTestOutcome outcome = self_test(options_for(program, c.limit));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.text, c.message);
    expect_nothing_left(program);
  }
}

// read-exit makes the fake close its output without answering. The wait must end right then, not
// after 600 s, although the message still quotes the configured limit.
TEST(SelfTest, OutputEndingWithoutAnAnswerEndsTheWaitAtOnce) {
  FakeProgram program(Settings{{"FAKE_MODE", "read-exit"}});
  auto begin = std::chrono::steady_clock::now();
  SelfTestOutcome outcome = self_test(options_for(program, 600s));
  EXPECT_EQ(outcome.text, "no answer to session.hello within 600 s");
  // 300 s only proves the full limit was not waited out.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 300s);  // not the full limit
  expect_nothing_left(program);
}

// Each case changes the fake or the options before the run. The message pins the step that failed:
// executable path, its folder, sidecar file, start, secret or request write.
TEST(SelfTest, FailuresBeforeTheAnswer) {
  struct Case {
    const char* name;
    std::function<void(const FakeProgram&, SelfTestOptions&)> arrange;
    std::string message;
  } cases[] = {
      {"no executable path",
       [](const FakeProgram&, SelfTestOptions& o) {
         o.current_exe = [] {
           return std::expected<std::filesystem::path, std::string>(std::unexpected("gone"));
         };
       },
       "current_exe: gone"},
      {"executable without folder",
       [](const FakeProgram&, SelfTestOptions& o) {
         o.current_exe = [] { return std::expected<std::filesystem::path, std::string>("/"); };
       },
       "the executable has no folder"},
      {"no sidecar", [](const FakeProgram& p, SelfTestOptions&) { std::filesystem::remove(p.sidecar()); },
       "no sidecar next to the executable (tidewarden)"},
      {"sidecar is a folder",
       [](const FakeProgram& p, SelfTestOptions&) {
         std::filesystem::remove(p.sidecar());
         // A folder with the sidecar's name must count as a missing sidecar, not be started.
         std::filesystem::create_directory(p.sidecar());
       },
       "no sidecar next to the executable (tidewarden)"},
      {"sidecar not executable",
       [](const FakeProgram& p, SelfTestOptions&) {
         // Read and write only with no execute bit, so starting fails with the EACCES text.
         std::filesystem::permissions(
             p.sidecar(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
       },
       "sidecar did not start: Permission denied"},
      {"random source fails",
       [](const FakeProgram&, SelfTestOptions& o) {
         o.draw_secret = [] {
           return std::expected<SessionSecret, std::string>(std::unexpected("no entropy"));
         };
       },
       "no entropy"},
      {"input closed before the write",
       [](const FakeProgram& p, SelfTestOptions& o) {
         // Makes the fake sidecar's script set FAKE_MODE=exit, so it ends without reading its
         // input.
         testing::write_file(p.sidecar(),
                             testing::read_file(p.sidecar()).insert(10, "export FAKE_MODE=exit\n"));
         // before_write gets the sidecar's pid before the request is written. Waiting for its exit
         // here closes the pipe first, so the write reliably fails with Broken pipe instead of
         // depending on timing. WNOWAIT leaves the child for the self-test to reap.
         o.before_write = [](pid_t pid) {
           siginfo_t info;
           ::waitid(P_PID, pid, &info, WEXITED | WNOWAIT);  // wait for its end, leave it to be reaped
         };
       },
       "sidecar stdin: Broken pipe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh FakeProgram, so changes to one sidecar do not carry into the next
    // case.
    FakeProgram program;
    SelfTestOptions options = options_for(program);
    c.arrange(program, options);
    SelfTestOutcome outcome = self_test(options);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.text, c.message);
    expect_nothing_left(program);
  }
}

// The real program, copied next to a fake sidecar, run without a display and with a
// fresh home folder.
struct ProgramRun {
  // status is the exit code, or -1 when the program did not exit normally.
  int status;
  std::string out, err;
};

// env -i keeps only PATH and HOME, so no display variable reaches the program. Each piece is
// shell-quoted, and stdout and stderr go to files in the fake root that are read back afterwards.
ProgramRun run_program(const FakeProgram& program) {
  std::string out = (program.root() / "out").string(), err = (program.root() / "err").string();
  std::string command = "env -i PATH=" + testing::shell_quote(std::getenv("PATH")) +
                        " HOME=" + testing::shell_quote(program.home().string()) + " " +
                        testing::shell_quote(program.program().string()) + " --self-test >" +
                        testing::shell_quote(out) + " 2>" + testing::shell_quote(err);
  int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testing::read_file(out), testing::read_file(err)};
}

TEST(SelfTest, TheProgramPrintsOneLineAndNeedsNoDisplay) {
  // The test is skipped rather than failed when the binary has not been built into TW_BINARY_DIR.
  std::filesystem::path built = std::filesystem::path(TW_BINARY_DIR) / "tidewarden-desktop";
  if (!std::filesystem::exists(built)) GTEST_SKIP() << "tidewarden-desktop is not built";
  {
    FakeProgram program;
    // Copying the binary into the fake folder makes it find the fake sidecar beside itself.
    std::filesystem::copy_file(built, program.program());
    ProgramRun run = run_program(program);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ASSERT_FALSE(run.out.empty());
    // The only newline is the last character, so the output is exactly one line.
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1);
    EXPECT_EQ(json::parse(run.out)["ok"], true);
    expect_nothing_left(program);
  }
  {
    FakeProgram program;
    std::filesystem::copy_file(built, program.program());
    // Without a sidecar the program must exit 1, print nothing on stdout, and write the prefixed
    // error on stderr.
    std::filesystem::remove(program.sidecar());
    ProgramRun run = run_program(program);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "self-test failed: no sidecar next to the executable (tidewarden)\n");
    // The home folder must stay empty even when the self-test fails.
    EXPECT_TRUE(std::filesystem::is_empty(program.home()));
  }
}

}  // namespace
}  // namespace tw
