#include "shell/deep_link_service.h"

#include "shell/url.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <fstream>

namespace tw::shell {

namespace {

// Desktop-entry Exec quoting: arguments with reserved characters go in double quotes
// with `"`, `` ` ``, `$` and `\` escaped; a literal percent sign is doubled.
std::string quote_exec_arg(const std::string& arg) {
  std::string escaped_percent;
  for (char c : arg) {
    if (c == '%') escaped_percent += "%%";
    else escaped_percent += c;
  }
  const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
  bool needs_quotes = escaped_percent.empty() || escaped_percent.find_first_of(reserved) != std::string::npos;
  if (!needs_quotes) return escaped_percent;
  std::string out = "\"";
  for (char c : escaped_percent) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// The value of a desktop-entry string: backslashes, and the characters that would
// break a line, escaped.
std::string entry_value(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

}  // namespace

std::optional<std::string> launch_url(const std::vector<std::string>& args, const std::vector<std::string>& schemes) {
  if (args.size() != 2) return std::nullopt;
  auto url = parse_url(args[1]);
  if (!url) return std::nullopt;
  for (const auto& s : schemes)
    if (url->scheme == s) return args[1];
  return std::nullopt;
}

std::string desktop_exec_line(const std::filesystem::path& program, const std::vector<std::string>& args) {
  std::string out = quote_exec_arg(program.string());
  for (const auto& a : args) out += " " + (a == "%u" ? a : quote_exec_arg(a));
  return out;
}

std::optional<std::string> register_scheme_handler(const std::filesystem::path& applications_dir,
                                                   const std::string& desktop_file_name,
                                                   const std::filesystem::path& executable,
                                                   const std::vector<std::string>& schemes) {
  std::error_code ec;
  std::filesystem::create_directories(applications_dir, ec);
  if (ec) return ec.message();
  auto path = applications_dir / desktop_file_name;
  std::string mime;
  for (const auto& s : schemes) mime += "x-scheme-handler/" + s + ";";
  std::string entry = "[Desktop Entry]\nType=Application\nName=tidewarden\nExec=" +
                      entry_value(desktop_exec_line(executable, {"%u"})) +
                      "\nTerminal=false\nNoDisplay=true\nMimeType=" + mime + "\n";
  auto tmp = path;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << entry;
    if (!out.flush()) return "could not write " + tmp.string();
  }
  std::filesystem::rename(tmp, path, ec);
  if (ec) return ec.message();

  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(path.c_str());
  if (!info) return "could not read " + path.string();
  std::optional<std::string> failure;
  for (const auto& s : schemes) {
    GError* error = nullptr;
    std::string type = "x-scheme-handler/" + s;
    if (!g_app_info_set_as_default_for_type(G_APP_INFO(info), type.c_str(), &error)) {
      failure = error ? error->message : "could not set the default handler";
      if (error) g_error_free(error);
    }
  }
  g_object_unref(info);
  return failure;
}

}  // namespace tw::shell
