#include "commands/guard.h"

#include "commands/dispatcher.h"
#include "shell/scheme.h"

#include <algorithm>
#include <string>

namespace tw {

bool is_menu_label(std::string_view label) {
  if (!label.starts_with("menu-")) return false;
  auto digits = label.substr(5);
  return !digits.empty() && digits.size() <= 9 &&
         std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

namespace {

template <class LabelTest>
std::optional<CommandError> guard(CommandCall& call, LabelTest label_ok) {
  auto url = call.host.bridge.page_url(call.window);
  if (!url) return error_from_message("window '" + call.window + "' not found");
  if (!label_ok(call.window)) return error_from_message("not allowed from window '" + call.window + "'");
  if (!shell::is_app_origin(*url)) return error_from_message("not allowed from this page");
  return std::nullopt;
}

}  // namespace

std::optional<CommandError> check_caller(CommandCall& call) {
  return guard(call, [](std::string_view l) { return l == "main"; });
}

std::optional<CommandError> check_card_caller(CommandCall& call) {
  return guard(call, [](std::string_view l) { return l == "card"; });
}

std::optional<CommandError> check_menu_caller(CommandCall& call) {
  return guard(call, is_menu_label);
}

}  // namespace tw
