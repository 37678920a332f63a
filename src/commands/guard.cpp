/*
 * Checks that a command comes from the window kind it belongs to and from a page of the program's
 * own origin. The three check_* helpers only pick a Guard and fetch the caller's current page URL
 * from the bridge.
 */
#include "commands/guard.h"

#include "commands/dispatcher.h"
#include "shell/scheme.h"

#include <algorithm>
#include <string>

namespace tw {

bool is_menu_label(std::string_view label) {
  if (!label.starts_with("menu-")) return false;
  // For example, "menu-12" passes, but "menu-", "menu-1a" and the ten-digit "menu-1234567890"
  // fail.
  auto digits = label.substr(5);
  return !digits.empty() && digits.size() <= 9 &&
         std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<CommandError> check_window(Guard guard, std::string_view label, const std::optional<std::string>& url) {
  // A window whose page URL cannot be read is reported as not found before its label is even
  // looked at.
  if (!url) return error_from_message("window '" + std::string(label) + "' not found");
  bool label_ok = guard == Guard::main   ? label == "main"
                  : guard == Guard::card ? label == "card"
                                         : is_menu_label(label);
  if (!label_ok) return error_from_message("not allowed from window '" + std::string(label) + "'");
  if (!shell::is_app_origin(*url)) return error_from_message("not allowed from this page");
  return std::nullopt;
}

std::optional<CommandError> check_caller(CommandCall& call) {
  return check_window(Guard::main, call.window, call.host.bridge.page_url(call.window));
}

std::optional<CommandError> check_card_caller(CommandCall& call) {
  return check_window(Guard::card, call.window, call.host.bridge.page_url(call.window));
}

std::optional<CommandError> check_menu_caller(CommandCall& call) {
  return check_window(Guard::menu, call.window, call.host.bridge.page_url(call.window));
}

}  // namespace tw
