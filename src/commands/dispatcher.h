// One entry for every host command: finds the command by name, decodes its arguments
// and runs its body on the main thread or as a task; answers exactly once.
#pragma once

#include "commands/args.h"
#include "commands/error.h"
#include "app/host.h"
#include "shell/bridge.h"

#include <expected>
#include <span>
#include <string_view>

namespace tw {

// Results keep the member order their records declare.
using CommandResult = std::expected<nlohmann::ordered_json, CommandError>;

// What a command body gets: the arguments, the calling window and the program.
struct CommandCall {
  Host& host;
  std::string name;
  Args args;
  std::string window;
};

enum class Runs { main, task };

struct CommandSpec {
  std::string_view name;
  Runs runs;
  CommandResult (*body)(CommandCall&);
};

// The commands this build answers, ordered by name length, then bytes.
std::span<const CommandSpec> command_table();
const CommandSpec* find_command(std::string_view name);

// True when the name is a host command (the call is then answered); false leaves the
// call untouched for the shell's "Command {} not found".
bool dispatch_command(Host& host, shell::Invocation& call);

}  // namespace tw
