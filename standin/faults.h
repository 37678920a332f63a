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
  bool apple_quota_low = false;  // App Store Connect answers say only 90 requests are left this hour
  bool play_api_off = false;     // Google Play reads fail as if the Android Publisher API were turned off
  bool decide_later = false;     // confirmed writes change nothing and wait for the owner's decision
  int delay_ms = 0;              // TIDEWARDEN_STANDIN_DELAY_MS: every request but the handshake waits this long
  bool phase_change = false;     // after the first live portfolio read, a release moves on and a low review arrives
};

// The faults of this process, for code that has no session at hand.
const Faults& process_faults();
void set_process_faults(const Faults& faults);

// Faults named by the variable's value, or the text of the first unknown name.
std::expected<Faults, std::string> parse_faults(const char* value);

}  // namespace standin
