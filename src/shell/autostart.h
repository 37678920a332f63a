// Launch at logon through an XDG autostart entry: a desktop entry file in
// $XDG_CONFIG_HOME/autostart that starts the program with fixed arguments.
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw::shell {

inline constexpr std::string_view kAutostartFileName = "tidewarden-desktop.desktop";

// One argument quoted by the Desktop Entry rules for Exec: in double quotes when it holds
// a reserved character, with `"`, `` ` ``, `$` and `\` escaped, and `%` doubled.
std::string quote_exec_argument(std::string_view argument);

// The Exec key's value as written in the file: the quoted program and arguments joined by
// spaces, then escaped as a desktop entry string (`\` as `\\`, newline as `\n`, ...).
std::string exec_value(std::string_view program, std::span<const std::string> args);

// The whole desktop entry file.
std::string autostart_entry_text(std::string_view name, std::string_view program,
                                 std::span<const std::string> args);

// Whether an entry file's text leaves the entry on: not when its [Desktop Entry] group has
// Hidden=true or X-GNOME-Autostart-enabled=false.
bool autostart_entry_enabled(std::string_view text);

// The absolute path of the running program (/proc/self/exe).
std::expected<std::string, std::string> current_program_path();

class Autostart {
 public:
  // `config_home` is $XDG_CONFIG_HOME (or ~/.config); `program` an absolute path.
  Autostart(std::filesystem::path config_home, std::string name, std::string program,
            std::vector<std::string> args);

  std::filesystem::path file() const;
  // Writes the entry (atomically), replacing any entry of the same name.
  std::expected<void, std::string> enable() const;
  // Removes the entry; none there is success.
  std::expected<void, std::string> disable() const;
  std::expected<bool, std::string> is_enabled() const;

 private:
  std::filesystem::path config_home_;
  std::string name_;
  std::string program_;
  std::vector<std::string> args_;
};

}  // namespace tw::shell
