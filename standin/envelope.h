// The answer of every app method: {ok, outcome, exitCode, data, output, command} plus
// error and quota where they apply; "output" holds the log lines the tool printed.
#pragma once

#include <string>
#include <vector>

#include "call.h"

namespace standin {

struct Log {
  std::vector<std::string> lines;
  void add(std::string tag, const std::string& text);
  std::string text() const;
};

json envelope_ok(json data, const std::string& command, const Log& log);
// A run that found problems: exit code 1 with data.
json envelope_findings(json data, const std::string& command, const Log& log);
json envelope_failed(const std::string& error, const std::string& command, const Log& log);

// App Store Connect's request figures for answers that read it.
json apple_quota(int remaining);

}  // namespace standin
