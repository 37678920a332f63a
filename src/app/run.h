// Runs the desktop application: assembles the window shell around the compiled-in
// context and runs the event loop.
#pragma once

namespace tw {

[[noreturn]] void run(int argc, char** argv);

}  // namespace tw
