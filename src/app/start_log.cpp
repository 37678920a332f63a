/*
 * Records each desktop start as one line appended to start.log. The folder comes from APPDATA,
 * XDG_DATA_HOME or HOME, in that order of preference. Each argument is made lossless UTF-8 and
 * then quoted, with control and invisible characters escaped. The line holds the time, the quoted
 * arguments, the working folder and the pid. Every filesystem failure silently skips the write.
 */
#include "app/start_log.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/entry.h"

namespace tw {

namespace {

std::optional<std::string> env_var(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Control, format, surrogate, private-use and unassigned characters and separators other
// than the plain space are written as escapes.
bool is_printable(char32_t c) {
  if (c == U' ') return true;
  switch (g_unichar_type(static_cast<gunichar>(c))) {
    case G_UNICODE_CONTROL:
    case G_UNICODE_FORMAT:
    case G_UNICODE_SURROGATE:
    case G_UNICODE_PRIVATE_USE:
    case G_UNICODE_UNASSIGNED:
    case G_UNICODE_LINE_SEPARATOR:
    case G_UNICODE_PARAGRAPH_SEPARATOR:
    case G_UNICODE_SPACE_SEPARATOR: return false;
    default: return true;
  }
}

std::string current_folder_text() {
  std::string buffer(4096, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::char_traits<char>::length(buffer.data()));
      return lossy_utf8(buffer);
    }
    // Doubling from 4096 bytes stops once the buffer exceeds 1 MiB; any error other than a
    // too-small buffer gives empty text.
    if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

StartLogEnv start_log_env_from_process() {
  return {env_var("APPDATA"), env_var("XDG_DATA_HOME"), env_var("HOME")};
}

std::optional<std::filesystem::path> start_log_folder(const StartLogEnv& env) {
  std::filesystem::path base;
  if (env.appdata) {
    base = *env.appdata;
  } else if (env.xdg_data_home) {
    base = *env.xdg_data_home;
  } else if (env.home) {
    base = std::filesystem::path(*env.home) / ".local" / "share";
  } else {
    return std::nullopt;
  }
  return base / "dev.tidewarden.desktop" / "logs";
}

std::string quote_start_argument(std::string_view argument) {
  const std::string text = lossy_utf8(argument);
  std::string out = "\"";
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const char* next = g_utf8_next_char(p);
    const char32_t c = g_utf8_get_char(p);
    switch (c) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\t': out += "\\t"; break;
      case U'\r': out += "\\r"; break;
      case U'\n': out += "\\n"; break;
      case U'\0': out += "\\0"; break;
      default:
        if (is_printable(c)) {
          out.append(p, next);
        } else {
          char escape[16];
          std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(c));
          out += escape;
        }
    }
    p = next;
  }
  out += '"';
  return out;
}

std::string format_start_line(std::int64_t seconds_since_1970, const std::vector<std::string>& args,
                              std::string_view cwd, std::int64_t pid) {
  // Times before 1970 are written as 0. For example, seconds 5, args {"a"}, cwd "/x" and pid 7
  // give `5 start <version> args=["a"] cwd=/x pid=7`.
  std::string line = std::to_string(seconds_since_1970 < 0 ? 0 : seconds_since_1970);
  line += " start " TIDEWARDEN_VERSION " args=[";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) line += ", ";
    line += quote_start_argument(args[i]);
  }
  line += "] cwd=";
  // The working folder is written unquoted.
  line += cwd;
  line += " pid=";
  line += std::to_string(pid);
  line += '\n';
  return line;
}

void append_start_log(const std::vector<std::string>& args) {
  const auto folder = start_log_folder(start_log_env_from_process());
  if (!folder) return;
  std::error_code ec;
  std::filesystem::create_directories(*folder, ec);
  if (ec) return;
  using namespace std::chrono;
  const std::int64_t now = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  const std::string line = format_start_line(now, args, current_folder_text(), ::getpid());
  const std::filesystem::path file = *folder / "start.log";
  // O_APPEND puts each write at the current end of the file, and O_CLOEXEC keeps the descriptor
  // out of child processes; the mode is further limited by the umask.
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  std::string_view rest = line;
  // Retries interrupted writes and continues after partial ones; any other failure leaves the line
  // incomplete.
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
}

}  // namespace tw
