#include "app/panic.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <typeinfo>

#include "app/logs.h"

namespace tw {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// One panic line per process: the first handler to claim it writes, the others wait for
// it (briefly) and then end the process.
std::atomic<bool> g_panic_claimed{false};
std::atomic<bool> g_panic_written{false};
std::terminate_handler g_previous_terminate = nullptr;

// Everything the signal handler needs, prepared when the hook is installed: it may only
// make async-signal-safe calls.
struct SignalLog {
  bool ready = false;
  char logs_dir[PATH_MAX];
  char file[PATH_MAX];
  char older[PATH_MAX];
};
SignalLog g_signal_log;
alignas(16) char g_alternate_stack[64 * 1024];

// ---------------------------------------------------------------------------------------
// Async-signal-safe pieces.

class LineBuffer {
 public:
  void put(const char* text) {
    while (*text != '\0' && size_ < sizeof data_) data_[size_++] = *text++;
  }
  void put(const char* text, std::size_t n) {
    for (std::size_t i = 0; i < n && size_ < sizeof data_; ++i) data_[size_++] = text[i];
  }
  void put_hex(std::uintptr_t value) {
    char digits[2 * sizeof value];
    std::size_t n = 0;
    do {
      digits[n++] = "0123456789abcdef"[value & 15];
      value >>= 4;
    } while (value != 0);
    put("0x");
    while (n > 0) put(&digits[--n], 1);
  }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  char data_[512];
  std::size_t size_ = 0;
};

const char* signal_name(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    default: return "unknown";
  }
}

// Creates the folder and its missing parents; the path is restored before returning.
void make_folders(char* path) {
  for (char* p = path + 1; *p != '\0'; ++p) {
    if (*p != '/') continue;
    *p = '\0';
    ::mkdir(path, 0777);
    *p = '/';
  }
  ::mkdir(path, 0777);
}

// The same line, rotation and file rules as every other host.log record, without the log
// lock (the crashing thread may hold it).
void write_signal_line(int signal, const siginfo_t* info) {
  if (!g_signal_log.ready) return;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  char stamp[20];
  format_utc_stamp(now.tv_sec, stamp);
  LineBuffer line;
  line.put(stamp, sizeof stamp);
  line.put(" error [host] panic: panicked at signal ");
  line.put(signal_name(signal));
  // Only a fault raised by the processor has an address; a signal sent by a process has none.
  const bool fault = signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
  if (fault && info != nullptr && info->si_code > 0) {
    line.put(":\n    fault address ");
    line.put_hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
  }
  line.put("\n");

  make_folders(g_signal_log.logs_dir);
  struct stat st {};
  if (::stat(g_signal_log.file, &st) == 0 &&
      static_cast<std::uintmax_t>(st.st_size) + line.size() > kLogRotateBytes) {
    ::unlink(g_signal_log.older);
    if (::rename(g_signal_log.file, g_signal_log.older) != 0) return;
  }
  int fd = ::open(g_signal_log.file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  const char* p = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  ::close(fd);
}

void wait_for_panic_line() {
  timespec pause{0, 10'000'000};
  for (int i = 0; i < 100 && !g_panic_written.load(); ++i) ::nanosleep(&pause, nullptr);
}

void on_fatal_signal(int signal, siginfo_t* info, void*) {
  const int saved_errno = errno;
  if (!g_panic_claimed.exchange(true)) {
    write_signal_line(signal, info);
    g_panic_written.store(true);
  } else {
    wait_for_panic_line();
  }
  // End by the default action: the signal stays blocked until this handler returns.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(signal, &default_action, nullptr);
  ::raise(signal);
  errno = saved_errno;
}

// ---------------------------------------------------------------------------------------
// Uncaught exceptions.

std::string demangled(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                       &std::free);
  return status == 0 && readable ? std::string(readable.get()) : std::string(name);
}

std::string terminate_description(std::exception_ptr exception) {
  if (!exception) return "panicked at std::terminate";
  try {
    std::rethrow_exception(exception);
  } catch (const std::exception& e) {
    return "panicked at uncaught exception " + demangled(typeid(e).name()) + ":\n" + e.what();
  } catch (...) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    return "panicked at uncaught exception " +
           (type ? demangled(type->name()) : std::string("of unknown type"));
  }
}

[[noreturn]] void on_terminate() {
  // A failure inside a log write must not take the log lock again on this thread; the
  // abort below still leaves the signal handler's line.
  if (!writing_log_on_this_thread() && !g_panic_claimed.exchange(true)) {
    try {
      log_panic(terminate_description(std::current_exception()));
    } catch (...) {
    }
    g_panic_written.store(true);
  }
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

bool copy_path(char (&to)[PATH_MAX], const std::filesystem::path& from) {
  const std::string& text = from.native();
  if (text.size() >= PATH_MAX) return false;
  std::memcpy(to, text.c_str(), text.size() + 1);
  return true;
}

void prepare_signal_log() {
  const auto config = process_logger().config();
  if (!config) return;
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::absolute(config->logs_dir, ec);
  if (ec) return;
  g_signal_log.ready = copy_path(g_signal_log.logs_dir, dir) &&
                       copy_path(g_signal_log.file, dir / "host.log") &&
                       copy_path(g_signal_log.older, dir / older_log_name("host.log"));
}

}  // namespace

void log_panic(std::string_view description) {
  std::string message = "panic: ";
  message += description;
  log_host("error", message);
}

void install_panic_hook() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  prepare_signal_log();

  g_previous_terminate = std::set_terminate(on_terminate);

  // A stack overflow leaves no stack for the handler; give this thread a spare one.
  stack_t alternate{};
  alternate.ss_sp = g_alternate_stack;
  alternate.ss_size = sizeof g_alternate_stack;
  ::sigaltstack(&alternate, nullptr);

  struct sigaction action {};
  action.sa_sigaction = on_fatal_signal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signal : kFatalSignals) ::sigaction(signal, &action, nullptr);
}

}  // namespace tw
