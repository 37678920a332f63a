// The process entry: version banner, self-test or the desktop application.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/utf8.h"

namespace tw {

inline constexpr std::string_view kVersionBanner = "tidewarden-desktop 0.8.77\n";

enum class Mode { version, self_test, run };

// Which mode the arguments after the program path choose.
Mode choose_mode(const std::vector<std::string>& args);

// Ignores the broken-pipe signal and reopens closed standard streams on /dev/null.
void prepare_process();

[[noreturn]] void start_program(int argc, char** argv);

}  // namespace tw
