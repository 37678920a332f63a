/*
 * Assembles the answer objects of app methods. A Log collects timestamped lines, and each envelope
 * copies the log's text into "output".
 */
#include "envelope.h"

#include <ctime>

#include "faults.h"

namespace standin {

void Log::add(std::string tag, const std::string& text) {
  // Only the UTC time of day is stamped, for example "14:03:09 [tag] text".
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  gmtime_r(&now, &t);
  char clock[16];
  std::strftime(clock, sizeof clock, "%H:%M:%S", &t);
  lines.push_back(std::string(clock) + " [" + tag + "] " + text);
}

std::string Log::text() const {
  std::string out;
  // Every line ends in a newline, and an empty log gives an empty text.
  for (const auto& line : lines) out += line + "\n";
  return out;
}

json envelope_ok(json data, const std::string& command, const Log& log) {
  return {{"ok", true},   {"outcome", "ok"},      {"exitCode", 0},
          {"data", data}, {"output", log.text()}, {"command", command}};
}

json envelope_findings(json data, const std::string& command, const Log& log) {
  return {{"ok", false},  {"outcome", "findings"}, {"exitCode", 1},
          {"data", data}, {"output", log.text()},  {"command", command}};
}

// A failed run carries "error" in place of "data".
json envelope_failed(const std::string& error, const std::string& command, const Log& log) {
  return {{"ok", false},    {"outcome", "failed"},  {"exitCode", 1},
          {"error", error}, {"output", log.text()}, {"command", command}};
}

json apple_quota(int remaining) {
  // The apple-quota-low fault replaces the caller's figure with 90 of the 3600 limit.
  if (process_faults().apple_quota_low) remaining = 90;
  return {{"store", "apple"}, {"limit", 3600}, {"remaining", remaining}, {"throttled", false}};
}

}  // namespace standin
