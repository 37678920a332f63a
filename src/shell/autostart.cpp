/*
 * Writes, reads and removes an XDG autostart desktop entry. Exec text is quoted argument by
 * argument, and the joined line is then string-escaped like Name; a reader undoes these in the
 * opposite order. Autostart ties this to one file under the config home, and is_enabled reads it
 * back through autostart_entry_enabled, which looks only inside [Desktop Entry].
 */
#include "shell/autostart.h"

#include <glib.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/atomic_file.h"

namespace tw::shell {

namespace {

bool is_reserved(char c) {
  return std::string_view(" \t\n\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos;
}

// Escapes of the desktop entry "string" value type, applied after the Exec quoting.
std::string escape_string_value(std::string_view value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// Also drops a trailing \r, so lines of a file with CRLF endings still compare as "true" or
// "false".
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string quote_exec_argument(std::string_view argument) {
  std::string out;
  // An empty argument is quoted as "" so it still counts as an argument; "a b$" becomes "a b\$".
  const bool quoted = argument.empty() || std::ranges::any_of(argument, is_reserved);
  if (quoted) out += '"';
  for (char c : argument) {
    if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    // % is doubled inside and outside quotes because Exec reads %-codes as field codes; "50%"
    // becomes "50%%".
    if (c == '%') out += '%';
    out += c;
  }
  if (quoted) out += '"';
  return out;
}

std::string exec_value(std::string_view program, std::span<const std::string> args) {
  std::string line = quote_exec_argument(program);
  for (const auto& arg : args) {
    line += ' ';
    line += quote_exec_argument(arg);
  }
  // The argument a\b c is quoted as "a\\b c", and the file then holds it as "a\\\\b c".
  return escape_string_value(line);
}

std::string autostart_entry_text(std::string_view name, std::string_view program,
                                 std::span<const std::string> args) {
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=";
  text += escape_string_value(name);
  text += "\nExec=";
  text += exec_value(program, args);
  text += "\nTerminal=false\nStartupNotify=false\nX-GNOME-Autostart-enabled=true\n";
  return text;
}

bool autostart_entry_enabled(std::string_view text) {
  bool in_entry_group = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // The last line may lack a newline: find fails, and the line runs to the end of the text.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Any other group header ends the entry group, so keys under it are ignored.
      in_entry_group = line == "[Desktop Entry]";
      continue;
    }
    if (!in_entry_group) continue;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = trim(line.substr(0, eq));
    std::string_view value = trim(line.substr(eq + 1));
    // Values compare exactly, so Hidden=True keeps the entry on. A key's position in the group
    // does not matter, and text with neither key, even empty text, counts as enabled.
    if (key == "Hidden" && value == "true") return false;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
  }
  return true;
}

std::expected<std::string, std::string> current_program_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected("cannot find the program's path: " + ec.message());
  return path.string();
}

Autostart::Autostart(std::filesystem::path config_home, std::string name, std::string program,
                     std::vector<std::string> args)
    : config_home_(std::move(config_home)),
      name_(std::move(name)),
      program_(std::move(program)),
      args_(std::move(args)) {}

std::filesystem::path Autostart::file() const { return config_home_ / "autostart" / kAutostartFileName; }

std::expected<void, std::string> Autostart::enable() const {
  // Exec is written only with an absolute program path; an empty path is refused here too.
  if (program_.empty() || program_.front() != '/') {
    return std::unexpected("the program path is not absolute: " + program_);
  }
  // A desktop entry is UTF-8 text with no control characters beyond those it escapes.
  for (std::string_view text : {std::string_view(program_), std::string_view(name_)}) {
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
      return std::unexpected(std::string("a launch entry cannot hold text that is not UTF-8"));
    }
  }
  return write_file_atomically(file(), autostart_entry_text(name_, program_, args_));
}

std::expected<void, std::string> Autostart::disable() const {
  std::error_code ec;
  // remove reports no error for a missing file, so disabling an absent entry succeeds.
  std::filesystem::remove(file(), ec);
  if (ec) return std::unexpected("cannot remove " + file().string() + ": " + ec.message());
  return {};
}

std::expected<bool, std::string> Autostart::is_enabled() const {
  std::error_code ec;
  if (!std::filesystem::exists(file(), ec)) {
    if (ec) return std::unexpected("cannot read " + file().string() + ": " + ec.message());
    // No file means no entry, so the result is false unless exists itself failed.
    return false;
  }
  std::ifstream in(file(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // A file that could not be opened leaves the input stream failed, which gives an error.
  if (!in) return std::unexpected("cannot read " + file().string());
  return autostart_entry_enabled(text.str());
}

}  // namespace tw::shell
