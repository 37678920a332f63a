/*
 * Parses a comma-separated list of fault names into a Faults value. One process-wide copy is kept,
 * which process_faults returns until set_process_faults replaces it.
 */
#include "faults.h"

#include <string_view>

namespace standin {

namespace {
Faults active;
}  // namespace

const Faults& process_faults() { return active; }
void set_process_faults(const Faults& faults) { active = faults; }

std::expected<Faults, std::string> parse_faults(const char* value) {
  Faults faults;
  // A null value means no faults, so every flag keeps its default.
  if (value == nullptr) return faults;
  std::string_view rest(value);
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    std::string_view name = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    // Spaces around names are trimmed and empty pieces are skipped, so "hold, ,garbage" sets hold
    // and garbage.
    if (name.empty()) continue;
    // Repeating a name just sets its flag again. An unknown name stops parsing and is returned as
    // the error, so "hold,foo" gives "foo".
    if (name == "no-answer")
      faults.no_answer = true;
    else if (name == "hello-error")
      faults.hello_error = true;
    else if (name == "wrong-protocol")
      faults.wrong_protocol = true;
    else if (name == "empty-catalogue")
      faults.empty_catalogue = true;
    else if (name == "exit-early")
      faults.exit_early = true;
    else if (name == "exit-on-request")
      faults.exit_on_request = true;
    else if (name == "garbage")
      faults.garbage = true;
    else if (name == "hold")
      faults.hold = true;
    else if (name == "ignore-term")
      faults.ignore_term = true;
    else if (name == "phase-change")
      faults.phase_change = true;
    else if (name == "apple-quota-low")
      faults.apple_quota_low = true;
    else if (name == "play-api-off")
      faults.play_api_off = true;
    else if (name == "decide-later")
      faults.decide_later = true;
    else
      return std::unexpected(std::string(name));
  }
  return faults;
}

}  // namespace standin
