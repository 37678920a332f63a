// The panic hook: an uncaught exception or a fatal signal on any thread leaves one error
// line "panic: panicked at ..." in host.log before the process ends as it would have.
#pragma once

#include <string_view>

namespace tw {

// Writes "panic: <description>" at level error to host.log.
void log_panic(std::string_view description);

// Installs the terminate handler (it logs, then calls the handler it replaced) and the
// handlers of SIGSEGV, SIGABRT, SIGBUS, SIGFPE and SIGILL (they log, then end the process
// by the signal's default action). Call once, after the log configuration is set: the
// signal handlers write to the logs folder known at this moment.
void install_panic_hook();

}  // namespace tw
