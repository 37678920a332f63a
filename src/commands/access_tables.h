// Which kind of window may call which host command: the program's permission manifest,
// the three access rules and the resolved command table.
#pragma once

#include "shell/acl.h"

#include <span>
#include <string_view>

namespace tw {

// The host commands each kind of window may call.
std::span<const std::string_view> main_window_commands();  // 51
std::span<const std::string_view> card_window_commands();  // 2
std::span<const std::string_view> menu_window_commands();  // 9

shell::AccessTable build_access_table();

}  // namespace tw
