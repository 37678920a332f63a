/*
 * Writes log records to files that rotate, after cleaning each message. Logger::write holds one
 * mutex while it stamps the record with its clock, runs clean_log_message and appends the line.
 * clean_log_message drops control characters, replaces the home folder, hides key blocks, secret
 * values, long tokens and emails, then cuts, trims and indents. A file is renamed to its older
 * name when the record would push it past the size limit. A Logger writes nothing until configure
 * succeeds once. Webview records must first pass a per-minute limit, whose lock is never held at
 * the same time as the logger's.
 */
#include "app/logs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <utility>
#include <vector>

#include "app/entry.h"

namespace tw {

namespace {

// ---------------------------------------------------------------------------------------
// UTF-8 over text that is already valid.

std::size_t utf8_length(unsigned char lead) {
  // Looks only at the lead byte and expects valid UTF-8; a stray continuation byte (0x80 to 0xBF)
  // would be read as a two-byte lead.
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// Expects i+len to stay within s; the bytes themselves are not checked.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t len) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  switch (len) {
    case 1: return b(0);
    case 2: return (char32_t(b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return (char32_t(b(0) & 0x0F) << 12) | (char32_t(b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default:
      return (char32_t(b(0) & 0x07) << 18) | (char32_t(b(1) & 0x3F) << 12) | (char32_t(b(2) & 0x3F) << 6) |
             (b(3) & 0x3F);
  }
}

// Unicode White_Space.
bool is_unicode_space(char32_t c) {
  // Tab to carriage return, space, NEL and no-break space, plus the other Unicode space and line
  // separators.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Position after the last character that is not white space.
std::size_t end_without_trailing_space(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    if (!is_unicode_space(decode_at(s, start, end - start))) break;
    end = start;
  }
  return end;
}

std::size_t start_without_leading_space(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t len = utf8_length(static_cast<unsigned char>(s[i]));
    if (!is_unicode_space(decode_at(s, i, len))) break;
    i += len;
  }
  return i;
}

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_alnum(char c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool starts_with_nocase(std::string_view s, std::size_t at, std::string_view prefix) {
  // The needle must already be lowercase, since only s is lowered; callers pass an at of no more
  // than s.size(), so the subtraction cannot wrap.
  if (s.size() - at < prefix.size()) return false;
  for (std::size_t k = 0; k < prefix.size(); ++k) {
    if (ascii_lower(s[at + k]) != prefix[k]) return false;
  }
  return true;
}

std::size_t find_nocase(std::string_view s, std::string_view lower_needle, std::size_t from) {
  if (lower_needle.empty() || lower_needle.size() > s.size()) return std::string_view::npos;
  // Every message is searched for each keyword: jump between places where the first letter is.
  const char c = lower_needle.front();
  // Both cases of the needle's first letter are searched for; a first character that is not a
  // letter is simply listed twice.
  const char first[2] = {c, c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c};
  const std::string_view firsts(first, 2);
  // Stops once the needle can no longer fit: "token" in a 10-byte text is tried only at positions
  // up to 5.
  for (std::size_t i = s.find_first_of(firsts, from); i != std::string_view::npos && i + lower_needle.size() <= s.size();
       i = s.find_first_of(firsts, i + 1)) {
    if (starts_with_nocase(s, i, lower_needle)) return i;
  }
  return std::string_view::npos;
}

bool has_letter_and_digit(std::string_view s) {
  return std::ranges::any_of(s, is_ascii_alpha) && std::ranges::any_of(s, is_ascii_digit);
}

// ---------------------------------------------------------------------------------------
// The cleaning steps, in the order they run.

// C0 controls but tab and newline, DEL and the C1 controls.
std::string drop_control_characters(std::string_view s) {
  // A C1 control is dropped together with its C2 lead; every other byte, including those of other
  // multi-byte characters, is kept.
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 && c != '\t' && c != '\n') continue;
    if (c == 0x7F) continue;
    if (c == 0xC2 && i + 1 < s.size()) {
      auto next = static_cast<unsigned char>(s[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        ++i;
        continue;
      }
    }
    out += static_cast<char>(c);
  }
  return out;
}

std::string replace_home(std::string message, const std::optional<std::string>& home) {
  if (!home) return message;
  // The message is valid UTF-8 by now: so must the home be, or a match could end inside a
  // character and leave half of it behind.
  const std::string valid_home = lossy_utf8(*home);
  std::string_view h = valid_home;
  while (!h.empty() && (h.back() == '/' || h.back() == '\\')) h.remove_suffix(1);
  if (h.size() < 2) return message;
  std::string out;
  std::size_t pos = 0;
  // Matches are replaced left to right without overlap: with home "/home/u", "/home/u/a /home/u"
  // becomes "~/a ~".
  for (std::size_t at; (at = message.find(h, pos)) != std::string::npos; pos = at + h.size()) {
    out.append(message, pos, at - pos);
    out += '~';
  }
  out.append(message, pos);
  return out;
}

std::string redact_key_blocks(std::string_view s) {
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    // Everything from a BEGIN marker through the five dashes that close the END label becomes one
    // "[redacted key]"; without an END, or without those closing dashes, the rest of the message
    // is dropped.
    std::size_t begin = s.find("-----BEGIN", pos);
    if (begin == std::string_view::npos) {
      out.append(s.substr(pos));
      return out;
    }
    out.append(s.substr(pos, begin - pos));
    out += "[redacted key]";
    std::size_t end = s.find("-----END", begin);
    if (end == std::string_view::npos) return out;
    std::size_t dashes = s.find("-----", end + 8);
    if (dashes == std::string_view::npos) return out;
    pos = dashes + 5;
  }
}

// Lowercase, because find_nocase lowers only the text; keywords match anywhere, even inside longer
// words.
constexpr std::array<std::string_view, 11> kSecretKeywords = {
    "secret", "token",   "password",      "passwd",     "private_key", "privatekey",
    "apikey", "api_key", "authorization", "credential", "p8"};

bool is_quote_or_space(char c) { return c == ' ' || c == '"' || c == '\''; }
// A value ends at a newline, a space, a quote, '&', ',', ';' or '}', which covers query strings,
// JSON and key=value lists.
bool ends_secret_value(char c) {
  return c == '\n' || c == ' ' || c == '"' || c == '\'' || c == '&' || c == ',' || c == ';' || c == '}';
}

// The end of the run of characters from `i` that `keep` accepts. Asked again from a point
// inside the run it last found, it answers from memory: the occurrences of one keyword come
// in order, so a text of repeated keywords is scanned once, not once per occurrence.
struct RunMemo {
  std::size_t from = std::string_view::npos;
  std::size_t to = 0;
};
template <typename Keep>
std::size_t run_end(std::string_view s, std::size_t i, Keep keep, RunMemo& memo) {
  // A repeat hit only needs i inside the remembered run: every position in a stretch of accepted
  // characters shares the same end, up to and including that end.
  if (memo.from != std::string_view::npos && i >= memo.from && i <= memo.to) return memo.to;
  std::size_t end = i;
  while (end < s.size() && keep(s[end])) ++end;
  memo = {i, end};
  return end;
}

struct SecretScan {
  RunMemo name, before_sign, after_sign, value;
};

bool continues_keyword(char c) { return is_ascii_alnum(c) || c == '_' || c == '-'; }

// The value after one keyword occurrence ending at `i`, or an empty range.
std::pair<std::size_t, std::size_t> secret_value_after(std::string_view s, std::size_t i, SecretScan& scan) {
  const std::size_t n = s.size();
  // Skips the rest of a longer name first, so "api_key_v2" or "token-id" still leads to its value.
  i = run_end(s, i, continues_keyword, scan.name);
  i = run_end(s, i, is_quote_or_space, scan.before_sign);
  // Only ':' or '=' after optional quotes and spaces makes this a key with a value; "token
  // expired" yields the empty range.
  if (i >= n || (s[i] != ':' && s[i] != '=')) return {0, 0};
  ++i;
  i = run_end(s, i, is_quote_or_space, scan.after_sign);
  // An authorization scheme word stays; only the credential after it is hidden.
  if (starts_with_nocase(s, i, "bearer ") || starts_with_nocase(s, i, "basic ")) {
    // The prefix just matched contains a space, so find cannot return npos here; "Authorization:
    // Bearer abc" keeps "Bearer" and hides "abc".
    i = s.find(' ', i) + 1;
  }
  // For password="abc", the '=' is consumed, the opening quote is skipped, and the value runs up
  // to the closing quote, giving password="[redacted]".
  const std::size_t end = run_end(s, i, [](char c) { return !ends_secret_value(c); }, scan.value);
  return {i, end};
}

std::string redact_secret_values(std::string_view s) {
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  for (std::string_view keyword : kSecretKeywords) {
    SecretScan scan;
    for (std::size_t at = find_nocase(s, keyword, 0); at != std::string_view::npos;
         at = find_nocase(s, keyword, at + keyword.size())) {
      auto [start, end] = secret_value_after(s, at + keyword.size(), scan);
      // Repeated keywords such as "tokentoken=x" find the same range twice in a row; only the
      // first copy is kept.
      if (end > start && (ranges.empty() || ranges.back() != std::pair{start, end})) ranges.emplace_back(start, end);
    }
  }
  if (ranges.empty()) return std::string(s);
  std::ranges::sort(ranges);
  std::string out;
  std::size_t done = 0;
  for (auto [start, end] : ranges) {
    // Different keywords can reach the same value: in "secret_token=abc", both "secret" and
    // "token" give 13..16, and after sorting the second starts before done and is skipped.
    if (start < done) continue;
    out.append(s.substr(done, start - done));
    out += "[redacted]";
    done = end;
  }
  out.append(s.substr(done));
  return out;
}

bool is_word_char(char c) {
  // Paths, emails, Base64 and key=value runs each form a single word, so redact_word judges them
  // whole.
  return is_ascii_alnum(c) || c == '+' || c == '-' || c == '.' || c == '/' || c == '=' || c == '@' ||
         c == '_';
}

std::string redact_words(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    if (!is_word_char(s[i])) {
      out += s[i++];
      continue;
    }
    std::size_t end = i;
    while (end < s.size() && is_word_char(s[end])) ++end;
    out += redact_word(s.substr(i, end - i));
    i = end;
  }
  return out;
}

std::string cut_to_length(std::string s) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < s.size(); i += utf8_length(static_cast<unsigned char>(s[i]))) {
    // Counts characters by their lead bytes; a text longer than kLogMaxChars keeps exactly that
    // many and gains " [cut]".
    if (chars == kLogMaxChars) {
      s.resize(i);
      s += " [cut]";
      return s;
    }
    ++chars;
  }
  return s;
}

std::string indent_continuation_lines(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    out += c;
    // Each newline is followed by four spaces, so a message's later lines read as part of the same
    // record.
    if (c == '\n') out += "    ";
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Files.

thread_local bool t_writing_log = false;

bool append_whole(const std::filesystem::path& file, std::string_view line) {
  // Opened for each record in append mode, so every write lands at the end of the file; the
  // process umask narrows 0666.
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  while (!line.empty()) {
    ssize_t n = ::write(fd, line.data(), line.size());
    // An interrupted write is retried, a short write continues with the rest, and a zero or failed
    // write gives up.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    line.remove_prefix(static_cast<std::size_t>(n));
  }
  return ::close(fd) == 0 && ok;
}

void append_record(const std::filesystem::path& logs_dir, std::string_view file, std::string_view line) {
  std::error_code ec;
  std::filesystem::create_directories(logs_dir, ec);
  if (ec) return;
  const std::filesystem::path path = logs_dir / file;
  struct stat st {};
  // Rotation happens before the write that would pass kLogRotateBytes, and only when stat finds
  // the file; if the rename fails, this record is dropped.
  if (::stat(path.c_str(), &st) == 0 &&
      static_cast<std::uintmax_t>(st.st_size) + line.size() > kLogRotateBytes) {
    // For example, "host.log" rotates to "host.1.log", replacing any earlier one.
    const std::filesystem::path older = logs_dir / older_log_name(file);
    ::unlink(older.c_str());
    if (::rename(path.c_str(), older.c_str()) != 0) return;
  }
  append_whole(path, line);
}

}  // namespace

std::string_view normalize_log_level(std::string_view level) {
  // Unknown levels, including capitalised ones such as "WARN", are written as info.
  if (level == "error" || level == "warn" || level == "info" || level == "debug") return level;
  return "info";
}

std::string redact_word(std::string_view word) {
  if (std::size_t at = word.find('@'); at != std::string_view::npos && at != 0) {
    std::string_view after = word.substr(at + 1);
    if (after.find('.') != std::string_view::npos && after.front() != '.') return "[email]";
  }
  // A word longer than 39 bytes that has a letter and a digit, contains no dot and does not start
  // with '/' or '~' is hidden whole.
  if (word.size() > 39 && word.front() != '/' && word.front() != '~' &&
      word.find('.') == std::string_view::npos && has_letter_and_digit(word)) {
    return "[redacted]";
  }
  std::string_view long_piece;
  // Otherwise the first piece between '/' or '.' separators that is longer than 31 bytes and has a
  // letter and a digit is found, and each of its occurrences in the word is replaced, keeping the
  // path around it.
  for (std::size_t start = 0; start <= word.size();) {
    std::size_t end = word.find_first_of("/.", start);
    if (end == std::string_view::npos) end = word.size();
    std::string_view piece = word.substr(start, end - start);
    if (piece.size() > 31 && has_letter_and_digit(piece)) {
      long_piece = piece;
      break;
    }
    start = end + 1;
  }
  if (long_piece.empty()) return std::string(word);
  std::string out;
  std::size_t pos = 0;
  for (std::size_t at; (at = word.find(long_piece, pos)) != std::string_view::npos;
       pos = at + long_piece.size()) {
    out.append(word.substr(pos, at - pos));
    out += "[redacted]";
  }
  out.append(word.substr(pos));
  return out;
}

std::string clean_log_message(std::string_view message, const std::optional<std::string>& home) {
  // Valid UTF-8 is produced first, because utf8_length, decode_at and the home match all depend on
  // it.
  std::string s = drop_control_characters(lossy_utf8(message));
  s = replace_home(std::move(s), home);
  s = redact_key_blocks(s);
  s = redact_secret_values(s);
  s = redact_words(s);
  s = cut_to_length(std::move(s));
  // Trailing white space is trimmed after the cut and before indenting, so a message ending in
  // newlines leaves no indented blank lines.
  s.resize(end_without_trailing_space(s));
  return indent_continuation_lines(s);
}

void format_utc_stamp(std::int64_t seconds, char* out) noexcept {
  // Negative times print as the epoch. Example: 86399 seconds gives days 0 and rest 86399; the
  // steps below give year 1969, month 1 (which moves the year to 1970) and day 1, so the stamp is
  // "1970-01-01T23:59:59Z".
  if (seconds < 0) seconds = 0;
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
  std::int64_t z = days + 719468;
  std::int64_t era = z / 146097;
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t year = yoe + era * 400;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // Months are counted from March inside the computation, so January and February belong to the
  // following year.
  if (month <= 2) ++year;
  // Writes digits right to left into fixed positions; out must hold 20 characters, and no
  // terminator is written.
  auto put = [&](int at, std::int64_t value, int width) {
    for (int k = width - 1; k >= 0; --k) {
      out[at + k] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
  };
  put(0, year, 4);
  out[4] = '-';
  put(5, month, 2);
  out[7] = '-';
  put(8, day, 2);
  out[10] = 'T';
  put(11, rest / 3600, 2);
  out[13] = ':';
  put(14, rest / 60 % 60, 2);
  out[16] = ':';
  put(17, rest % 60, 2);
  out[19] = 'Z';
}

std::string format_log_line(std::string_view stamp, std::string_view level, std::string_view target,
                            std::string_view cleaned) {
  std::string line;
  line.reserve(stamp.size() + target.size() + cleaned.size() + 12);
  line.append(stamp);
  line += ' ';
  line.append(level);
  // Levels are padded to five characters, so "info" becomes "info " and the targets line up with
  // "error".
  line.append(level.size() < 5 ? 5 - level.size() : 0, ' ');
  line += " [";
  line.append(target);
  line += "] ";
  line.append(cleaned);
  line += '\n';
  return line;
}

std::string older_log_name(std::string_view file) {
  // For example, "host.log" becomes "host.1.log", while a name without ".log" just gains ".1".
  if (file.ends_with(".log")) return std::string(file.substr(0, file.size() - 4)) + ".1.log";
  return std::string(file) + ".1";
}

Logger::Logger(Clock clock) : clock_(std::move(clock)) {}

bool Logger::configure(LogConfig config) {
  std::lock_guard lock(mutex_);
  // Only the first configuration counts; a later call returns false and leaves the first in place.
  if (config_) return false;
  config_ = std::move(config);
  return true;
}

std::optional<LogConfig> Logger::config() const {
  std::lock_guard lock(mutex_);
  return config_;
}

void Logger::write(std::string_view file, std::string_view target, std::string_view level,
                   std::string_view message) noexcept {
  try {
    std::lock_guard lock(mutex_);
    // Until configure has been called, records are dropped silently.
    if (!config_) return;
    // Visible through writing_log_on_this_thread for as long as this record is being built and
    // written.
    t_writing_log = true;
    char stamp[20];
    format_utc_stamp(clock_(), stamp);
    const std::string line =
        format_log_line(std::string_view(stamp, sizeof stamp), normalize_log_level(level), target,
                        clean_log_message(message, config_->home));
    append_record(config_->logs_dir, file, line);
  } catch (...) {
    // A record that cannot be built (out of memory) is dropped like any other failure.
  }
  // Cleared outside the try block, so it is reset even when building the record threw.
  t_writing_log = false;
}

Logger& process_logger() {
  // Never destroyed: threads may still log while the process runs its exit handlers.
  static Logger* logger = new Logger;
  return *logger;
}

bool set_log_config(LogConfig config) { return process_logger().configure(std::move(config)); }

void write_log(std::string_view file, std::string_view target, std::string_view level,
               std::string_view message) noexcept {
  process_logger().write(file, target, level, message);
}

void log_host(std::string_view level, std::string_view message) noexcept {
  write_log("host.log", "host", level, message);
}

bool writing_log_on_this_thread() noexcept { return t_writing_log; }

// ---------------------------------------------------------------------------------------

bool WebviewLogLimit::admit(std::uint64_t minute) {
  std::lock_guard lock(mutex_);
  // A new minute restarts the window and admits this record as its first; within one minute at
  // most kWebviewLogsPerMinute pass. Minutes are compared only for equality, so a clock that goes
  // back also opens a new window.
  if (minute != minute_) {
    minute_ = minute;
    count_ = 1;
    return true;
  }
  if (count_ >= kWebviewLogsPerMinute) return false;
  ++count_;
  return true;
}

std::string webview_log_text(std::string_view message, const std::optional<std::string>& detail) {
  std::string text(message);
  if (detail) {
    std::string_view d = *detail;
    std::size_t start = start_without_leading_space(d);
    // The detail is added on its own line only when it holds something other than white space, and
    // it is added untrimmed.
    if (start < end_without_trailing_space(d)) {
      text += '\n';
      text += d;
    }
  }
  return text;
}

std::expected<void, std::string> log_webview_record(WebviewLogLimit& limit, Logger& logger,
                                                    std::int64_t now_seconds, std::string_view level,
                                                    std::string_view message,
                                                    const std::optional<std::string>& detail) {
  // Negative times fall into minute 0.
  const std::uint64_t minute = now_seconds < 0 ? 0 : static_cast<std::uint64_t>(now_seconds) / 60;
  // The limit's lock is released inside admit(), before the log lock is taken.
  if (!limit.admit(minute)) return {};
  logger.write("webview.log", "webview", level, webview_log_text(message, detail));
  return {};
}

std::expected<void, std::string> log_webview_record(std::string_view level, std::string_view message,
                                                    const std::optional<std::string>& detail) {
  // Never destroyed, like the process logger, and shared by every call of this overload.
  static WebviewLogLimit* limit = new WebviewLogLimit;
  return log_webview_record(*limit, process_logger(), unix_seconds_now(), level, message, detail);
}

}  // namespace tw
