/*
 * Starts the process: it makes descriptors 0 to 2 usable, ignores SIGPIPE and decodes the
 * arguments leniently as UTF-8. It then prints the version banner, runs the self-test, or hands
 * the raw argc and argv to run. The version and self-test paths end the process themselves.
 */
#include "entry.h"

#include "app.h"
#include "selftest.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace tw {

std::string lossy_utf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  const auto* s = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    std::size_t len = 0;
    unsigned lo = 0x80, hi = 0xBF;
    if (c < 0x80) len = 1;
    else if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
      // E0 and F0 raise the second byte's low bound to rule out overlong forms; ED and F4 lower
      // its high bound to rule out surrogates and values above U+10FFFF.
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    // Take the longest valid prefix; a broken sequence becomes one replacement character.
    std::size_t j = 1;
    for (; j < len && i + j < n; ++j) {
      unsigned char b = s[i + j];
      unsigned l = j == 1 ? lo : 0x80, h = j == 1 ? hi : 0xBF;
      if (b < l || b > h) break;
    }
    if (j == len) {
      out.append(in.substr(i, len));
    } else {
      out += "\xEF\xBF\xBD";
    }
    i += j;
  }
  return out;
}

Mode choose_mode(const std::vector<std::string>& args) {
  // --version counts only as the first argument, while --self-test is found anywhere; "x
  // --version" runs normally.
  if (!args.empty() && args.front() == "--version") return Mode::version;
  for (const auto& a : args) {
    if (a == "--self-test") return Mode::self_test;
  }
  return Mode::run;
}

void prepare_process() {
  // Writes to a closed pipe then fail with EPIPE instead of killing the process.
  std::signal(SIGPIPE, SIG_IGN);
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      // open() returns the lowest free descriptor, which is this one.
      int opened = open("/dev/null", O_RDWR);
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
      // _Exit skips static destructors and atexit handlers, and with them stdio's final flush, so
      // the streams are flushed just before it.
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
