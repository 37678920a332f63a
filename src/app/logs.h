// The host's log files: host.log and webview.log in the data folder's logs folder, one
// cleaned line per record, one older generation each. Also the pages' records with their
// per-minute limit.
#pragma once

#include "core/timefmt.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

struct LogConfig {
  std::filesystem::path logs_dir;
  // The user's home folder as text; written as "~" in messages.
  std::optional<std::string> home;
};

// A log whose size would pass this after an append first moves to its older generation.
inline constexpr std::uintmax_t kLogRotateBytes = 524288;
// Messages longer than this many characters are cut.
inline constexpr std::size_t kLogMaxChars = 16384;

// "error", "warn", "info" or "debug"; any other text is "info".
std::string_view normalize_log_level(std::string_view level);

// The message as it goes into a log: control characters dropped, the home folder as "~",
// private-key blocks, secret values, e-mail addresses and long tokens replaced, cut at
// kLogMaxChars characters, trailing white space removed, continuation lines indented.
// Invalid UTF-8 becomes U+FFFD first.
std::string clean_log_message(std::string_view message, const std::optional<std::string>& home);

// One word (letters, digits and "+-./=@_") with an e-mail address or a long token hidden.
std::string redact_word(std::string_view word);

// Writes "YYYY-MM-DDTHH:MM:SSZ" (20 characters, no terminator) for seconds since 1970;
// earlier times give 1970-01-01T00:00:00Z. Async-signal-safe.
void format_utc_stamp(std::int64_t seconds, char* out) noexcept;

// "<stamp> <level padded to 5> [<target>] <cleaned message>\n".
std::string format_log_line(std::string_view stamp, std::string_view level, std::string_view target,
                            std::string_view cleaned);

// The older generation's name: "host.log" -> "host.1.log".
std::string older_log_name(std::string_view file);


// The log writer: a set-once configuration and one lock for every file it writes.
class Logger {
 public:
  using Clock = std::function<std::int64_t()>;  // seconds since 1970

  explicit Logger(Clock clock = unix_seconds_now);
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // Sets the configuration once; false (and nothing changes) when it was already set.
  bool configure(LogConfig config);
  std::optional<LogConfig> config() const;

  // Appends one cleaned record. Drops it silently when nothing is configured yet or the
  // file cannot be written; never throws.
  void write(std::string_view file, std::string_view target, std::string_view level,
             std::string_view message) noexcept;

 private:
  Clock clock_;
  mutable std::mutex mutex_;
  std::optional<LogConfig> config_;
};

// The process's logger; its lock serialises every write to host.log and webview.log.
Logger& process_logger();

// Set by the set-up step; later calls change nothing and return false.
bool set_log_config(LogConfig config);

// Appends a record through the process's logger.
void write_log(std::string_view file, std::string_view target, std::string_view level,
               std::string_view message) noexcept;

// Writes at `level` to host.log with the target "host".
void log_host(std::string_view level, std::string_view message) noexcept;

// True while this thread is inside a log write (the terminate handler must not log then).
bool writing_log_on_this_thread() noexcept;

// ---------------------------------------------------------------------------------------
// Records sent by the pages.

inline constexpr std::uint32_t kWebviewLogsPerMinute = 60;

// Counts the pages' records per calendar minute, process-wide, behind its own lock.
class WebviewLogLimit {
 public:
  // Counts one record in `minute` (whole minutes since 1970); false when that minute has
  // already had its 60.
  bool admit(std::uint64_t minute);

 private:
  std::mutex mutex_;
  std::uint64_t minute_ = 0;
  std::uint32_t count_ = 0;
};

// The text written for a page's record: the message, plus a newline and the detail when
// the detail holds more than white space.
std::string webview_log_text(std::string_view message, const std::optional<std::string>& detail);

// The body of `log_webview` once its arguments are decoded and its caller is checked:
// counts the record and writes it to webview.log (target "webview"), or drops it over
// the limit. The error is the command's message text.
std::expected<void, std::string> log_webview_record(std::string_view level, std::string_view message,
                                                    const std::optional<std::string>& detail);

// The same with the limit, the logger and the time given.
std::expected<void, std::string> log_webview_record(WebviewLogLimit& limit, Logger& logger,
                                                    std::int64_t now_seconds, std::string_view level,
                                                    std::string_view message,
                                                    const std::optional<std::string>& detail);

}  // namespace tw
