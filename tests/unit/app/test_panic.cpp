/*
 * Checks the crash hook end to end by forking a child for each crash and inspecting how it died.
 * run_crashing_child is the shared path. The child sends stderr into a pipe, turns off core files,
 * optionally configures logging, installs the hook and crashes. The parent drains the pipe, then
 * reaps the child and keeps its terminating signal. The tests then expect exactly one line in
 * host.log and the original signal, across faults, raised signals, exceptions on any thread,
 * std::terminate, log rotation and a run with no log configuration.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <regex>
#include <stdexcept>
#include <thread>

#include "app/logs.h"
#include "app/panic.h"
#include "scratch_folder.h"

namespace tw {
namespace {

using test::read_text;
using test::ScratchFolder;
using test::write_text;

// The pointer is volatile, so the compiler cannot prove the store invalid and drop it. The
// segfault cases expect this same 0x10 back as the fault address.
int* volatile g_bad_pointer = reinterpret_cast<int*>(0x10);
// The divisor is read through volatile, so it is zero only at run time and the division is not
// folded away.
volatile int g_zero = 0;
volatile int g_one = 1;
// Counting up from 0 never reaches -1, so the recursion has no reachable end, but the compiler
// cannot know that.
volatile int g_never = -1;

// The division has to reach the processor, also in a build with the undefined-behaviour checks.
__attribute__((no_sanitize("undefined"))) void divide_by_zero() { g_zero = g_one / g_zero; }

// Each level keeps a 1024-byte volatile array and adds frame[0] after the inner call returns. That
// makes it no tail call, so every level really uses stack until the stack runs out.
int recurse_forever(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth == g_never) return 0;
  return recurse_forever(depth + 1) + frame[0];
}

struct ChildEnd {
  int signal = 0;  // 0 when the child did not end by a signal
  std::string stderr_text;
};

// Runs `crash` in a child process that logs to `logs` (nothing configured when empty)
// with the panic hook installed, and reports how the child ended.
ChildEnd run_crashing_child(const std::filesystem::path& logs, const std::function<void()>& crash) {
  int err[2];
  // If the pipe cannot be made, a default ChildEnd is returned (signal 0, empty text), so the
  // signal expectations fail instead of hanging.
  if (::pipe(err) != 0) return {};
  pid_t pid = ::fork();
  // Only the child takes this branch. _exit(99) is reached only if the crash returns; that leaves
  // no signal, and the test fails.
  if (pid == 0) {
    ::close(err[0]);
    ::dup2(err[1], STDERR_FILENO);
    // Core files are switched off so the deliberate crashes leave no dumps behind.
    rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    // An empty path skips log configuration, which is the case the last test checks.
    if (!logs.empty()) set_log_config({logs, "/home/ana"});
    install_panic_hook();
    // Nothing may catch the crash on its way out, not even the test framework.
    [&crash]() noexcept { crash(); }();
    ::_exit(99);
  }
  ::close(err[1]);
  ChildEnd end;
  char buffer[4096];
  // End of file comes only once the child's copy of the write end closes at its death, so the pipe
  // is drained before waitpid and the child cannot block on a full pipe.
  for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;) end.stderr_text.append(buffer, n);
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // signal stays 0 for a normal exit, the _exit(99) fallback included.
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
}

// Matches a second-resolution UTC timestamp ending in Z, which starts every log line.
const std::string kStamp = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)";

struct CrashCase {
  const char* name;
  std::function<void()> crash;
  // The signal the child must end with, compared against WTERMSIG.
  int signal;
  std::string line;  // regular expression of the whole of host.log
};

// Lets gtest print a case by its name instead of as raw object bytes.
void PrintTo(const CrashCase& c, std::ostream* out) { *out << c.name; }

class PanicHookTest : public testing::TestWithParam<CrashCase> {};

TEST_P(PanicHookTest, LogsOneLineAndEndsByTheSignal) {
  const CrashCase& c = GetParam();
  ScratchFolder scratch;
  const auto logs = scratch / "data" / "logs";
  const ChildEnd end = run_crashing_child(logs, c.crash);
  EXPECT_EQ(end.signal, c.signal) << end.stderr_text;
  const std::string text = read_text(logs / "host.log");
  // regex_match covers the whole file, so a second line or a missing final newline fails. c.line
  // may span lines through an embedded newline followed by an indented detail.
  EXPECT_TRUE(std::regex_match(text, std::regex(kStamp + " error \\[host\\] " + c.line + "\n"))) << text;
}

// The name generator gives each instance a readable test name. The exception case expects the
// password value redacted and the home folder passed to set_log_config shortened to ~.
INSTANTIATE_TEST_SUITE_P(
    Crashes, PanicHookTest,
    testing::Values(
        CrashCase{"segfault", [] { *g_bad_pointer = 1; }, SIGSEGV,
                  R"(panic: panicked at signal SIGSEGV:\n    fault address 0x10)"},
        CrashCase{"divide_by_zero", [] { divide_by_zero(); }, SIGFPE,
                  R"(panic: panicked at signal SIGFPE:\n    fault address 0x[0-9a-f]+)"},
        CrashCase{"stack_overflow", [] { recurse_forever(0); }, SIGSEGV,
                  R"(panic: panicked at signal SIGSEGV:\n    fault address 0x[0-9a-f]+)"},
        CrashCase{"abort", [] { std::abort(); }, SIGABRT, "panic: panicked at signal SIGABRT"},
        CrashCase{"sent_bus_error", [] { ::raise(SIGBUS); }, SIGBUS, "panic: panicked at signal SIGBUS"},
        CrashCase{"sent_illegal", [] { ::raise(SIGILL); }, SIGILL, "panic: panicked at signal SIGILL"},
        CrashCase{"exception", [] { throw std::runtime_error("bad state, password=hunter2 in /home/ana/x"); },
                  SIGABRT,
                  R"(panic: panicked at uncaught exception std::runtime_error:\n    )"
                  R"(bad state, password=\[redacted\] in ~/x)"},
        CrashCase{"non_std_exception", [] { throw 42; }, SIGABRT,
                  "panic: panicked at uncaught exception int"},
        CrashCase{"terminate", [] { std::terminate(); }, SIGABRT, "panic: panicked at std::terminate"},
        CrashCase{"thread_segfault", [] { std::thread([] { *g_bad_pointer = 1; }).join(); }, SIGSEGV,
                  R"(panic: panicked at signal SIGSEGV:\n    fault address 0x10)"},
        CrashCase{"thread_exception", [] { std::thread([] { throw std::logic_error("late"); }).join(); },
                  SIGABRT, R"(panic: panicked at uncaught exception std::logic_error:\n    late)"}),
    [](const testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.name); });

// The exception is left uncaught, and the searched text is what the default terminate handler
// prints. So the hook is expected to hand on to the handler that was in place before it, not
// replace it.
TEST(PanicHook, PreviousTerminateHandlerStillRuns) {
  ScratchFolder scratch;
  const ChildEnd end = run_crashing_child(scratch / "logs", [] { throw std::runtime_error("boom"); });
  EXPECT_EQ(end.signal, SIGABRT);
  EXPECT_NE(end.stderr_text.find("terminate called after throwing an instance of 'std::runtime_error'"),
            std::string::npos)
      << end.stderr_text;
}

TEST(PanicHook, SignalLineRotatesAFullLog) {
  ScratchFolder scratch;
  const auto logs = scratch / "logs";
  // kLogRotateBytes dots fill host.log to the rotation size, so the short panic line is expected
  // to push it over into host.1.log.
  const std::string full(kLogRotateBytes, '.');
  write_text(logs / "host.log", full);
  const ChildEnd end = run_crashing_child(logs, [] { std::abort(); });
  EXPECT_EQ(end.signal, SIGABRT);
  // The old content moves unchanged to host.1.log, and host.log then holds only the new line.
  EXPECT_EQ(read_text(logs / "host.1.log"), full);
  EXPECT_TRUE(std::regex_match(read_text(logs / "host.log"),
                               std::regex(kStamp + " error \\[host\\] panic: panicked at signal SIGABRT\n")));
}

TEST(PanicHook, WithoutLogConfigurationNothingIsWrittenAndTheSignalStands) {
  ScratchFolder scratch;
  const ChildEnd end = run_crashing_child({}, [] { *g_bad_pointer = 1; });
  EXPECT_EQ(end.signal, SIGSEGV);
  // An empty scratch folder shows no log file or folder was created, while the child still ends by
  // SIGSEGV.
  EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
}

}  // namespace
}  // namespace tw
