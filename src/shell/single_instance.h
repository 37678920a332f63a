// One running instance per user login, over the D-Bus session bus: a second start hands
// its argument list and working folder to the running instance and ends.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tw::shell {

struct SingleInstance {
  enum class Outcome {
    primary,      // this process is the running instance
    handed_over,  // another instance took our arguments: end with status 0
    unavailable,  // no session bus (or it refused): run without single instance
  };
  Outcome outcome = Outcome::unavailable;
  std::string detail;  // why it is unavailable
};

using HandoverCallback = std::function<void(std::vector<std::string> args, std::string cwd)>;

// Claims the program's bus name, or hands `args` (program path first) and `cwd` to the
// instance that holds it. The callback runs off the main thread for each later start.
SingleInstance claim_single_instance(const std::string& bus_name, const std::vector<std::string>& args,
                                     const std::string& cwd, HandoverCallback on_second_instance);

// Gives the bus name up, so a program started in this one's place can claim it.
void release_single_instance(const std::string& bus_name);

}  // namespace tw::shell
