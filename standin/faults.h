// Scripted misbehaviour for tests, switched on only by TIDEWARDEN_STANDIN_FAULT (a comma
// separated list). Unset, the tool behaves normally.
#pragma once

#include <expected>
#include <string>

namespace standin {

struct Faults {
  bool no_answer = false;        // read everything, answer nothing
  bool hello_error = false;      // answer session.hello with an error
  bool wrong_protocol = false;   // announce "tidewarden-desktop/2"
  bool empty_catalogue = false;  // announce no methods
  bool exit_early = false;       // exit with status 3 before reading anything
  bool exit_on_request = false;  // after the handshake, exit with status 3 on the next request
  bool garbage = false;          // noise lines around every answer, and each answer twice
  bool hold = false;             // keep every store request waiting until it is cancelled
  bool ignore_term = false;      // ignore the termination signal (only the kill signal ends it)
  int delay_ms = 0;              // TIDEWARDEN_STANDIN_DELAY_MS: every request but the handshake waits this long
  bool phase_change = false;     // after the first live portfolio read, a release moves on and a low review arrives
};

// Faults named by the variable's value, or the text of the first unknown name.
std::expected<Faults, std::string> parse_faults(const char* value);

}  // namespace standin
