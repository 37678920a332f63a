/*
 * Chooses what the process does from its arguments, after making the standard streams usable.
 * start_program prepares the process first. It then prints the banner, or runs the self-test and
 * leaves through _Exit, or hands over to run for the desktop application.
 */
#include "app/entry.h"

#include "core/utf8.h"

#include "app/run.h"
#include "app/selftest.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace tw {

Mode choose_mode(const std::vector<std::string>& args) {
  // --version counts only as the first argument, while --self-test is found anywhere, so
  // "--self-test --version" runs the self-test.
  if (!args.empty() && args.front() == "--version") return Mode::version;
  for (const auto& a : args) {
    if (a == "--self-test") return Mode::self_test;
  }
  return Mode::run;
}

void prepare_process() {
  // Writing to a closed pipe then returns an error instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      // open() returns the lowest free descriptor, which is this one.
      int opened = open("/dev/null", O_RDWR);
      // When open returned a different descriptor, it is moved onto the missing one; a failed open
      // leaves that slot closed.
      if (opened != fd && opened >= 0) {
        dup2(opened, fd);
        close(opened);
      }
    }
  }
}

void start_program(int argc, char** argv) {
  prepare_process();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(lossy_utf8(argv[i]));

  switch (choose_mode(args)) {
    case Mode::version: {
      std::fwrite(kVersionBanner.data(), 1, kVersionBanner.size(), stdout);
      std::fflush(stdout);
      // _Exit skips exit handlers and static destructors, so the streams are flushed by hand
      // first.
      std::_Exit(0);
    }
    case Mode::self_test: {
      int status = run_self_test();
      std::fflush(stdout);
      std::fflush(stderr);
      std::_Exit(status);
    }
    case Mode::run:
      break;
  }
  run(argc, argv);
}

}  // namespace tw
