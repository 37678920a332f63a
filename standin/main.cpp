// Stand-in for the tidewarden command-line tool: speaks the sidecar protocol of the desktop
// program over standard input and output and answers from a small demo world, so the
// program has a sidecar on machines where the real tool is not installed.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "faults.h"
#include "recorder.h"
#include "server.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::string_view(argv[1]) != "serve" || std::string_view(argv[2]) != "--stdio") {
    std::fputs("usage: tidewarden serve --stdio\n", stderr);
    return 2;
  }
  // A client that goes away must not kill us mid-line; writes just fail.
  std::signal(SIGPIPE, SIG_IGN);

  auto faults = standin::parse_faults(std::getenv("TIDEWARDEN_STANDIN_FAULT"));
  if (!faults) {
    std::fprintf(stderr, "tidewarden: TIDEWARDEN_STANDIN_FAULT: unknown fault '%s'\n",
                 faults.error().c_str());
    return 2;
  }
  if (const char* delay = std::getenv("TIDEWARDEN_STANDIN_DELAY_MS")) {
    char* end = nullptr;
    const long ms = std::strtol(delay, &end, 10);
    if (*delay == '\0' || *end != '\0' || ms < 0 || ms > 600000) {
      std::fputs("tidewarden: TIDEWARDEN_STANDIN_DELAY_MS: milliseconds from 0 to 600000\n", stderr);
      return 2;
    }
    faults->delay_ms = static_cast<int>(ms);
  }
  standin::set_process_faults(*faults);
  if (faults->ignore_term) std::signal(SIGTERM, SIG_IGN);
  if (faults->exit_early) {
    std::fputs("tidewarden: exiting early (TIDEWARDEN_STANDIN_FAULT=exit-early)\n", stderr);
    return 3;
  }
  std::string error;
  auto recorder = standin::Recorder::from_env(error);
  if (!error.empty()) {
    std::fprintf(stderr, "tidewarden: TIDEWARDEN_STANDIN_RECORD: %s\n", error.c_str());
    return 2;
  }

  // Workers may still sit idle on their locks: leave without running destructors.
  auto* server = new standin::Server(*faults, std::move(recorder));
  std::_Exit(server->run());
}
