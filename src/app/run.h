// Runs the desktop application: assembles the window shell around the compiled-in
// context and runs the event loop.
#pragma once

#include <filesystem>

namespace tw {

[[noreturn]] void run(int argc, char** argv);

// Runs the exit handling, gives up the single-instance name and starts `installed` with this
// process's arguments in its place. Returns only by ending the process.
[[noreturn]] void restart_app(const std::filesystem::path& installed);

}  // namespace tw
