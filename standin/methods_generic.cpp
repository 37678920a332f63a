// Answers for the catalogue methods that have no handler of their own: a read answers the
// app's identity, which stores it is on and the confirmed changes made through the same
// method family; a change follows the dry-run-then-token rule of every write and, once
// confirmed, is kept on the game so the next read of that family shows it.
#include <string>

#include "app_target.h"
#include "handlers.h"
#include "session.h"
#include "timefmt.h"
#include "writes.h"

namespace standin::handlers {

namespace {

std::string family(const std::string& method) { return method.substr(0, method.find('.')); }

std::string command_of(const std::string& method) {
  std::string command = "tidewarden ";
  for (char c : method) command += c == '.' || c == '_' ? ' ' : c;
  return command;
}

json target_summary(const AppTarget& target) {
  json stores = json::object();
  stores["apple"] = target.on_apple();
  stores["play"] = target.on_play();
  return {{"name", target.name}, {"project", target.project}, {"stores", stores}};
}

}  // namespace

Outcome generic_read(Call& call) {
  auto target = resolve_target(call);
  if (!target) return std::unexpected(target.error());
  const std::string command = command_of(call.method);
  Log log;
  if (target->folder && target->folder_missing) return envelope_failed("no folder at " + target->project, command, log);
  json changes = json::array();
  if (target->game) {
    const Game game = call.session.world.snapshot(*target->game);
    for (const auto& change : game.changes) {
      if (family(change) == family(call.method)) changes.push_back(change);
    }
  }
  call.line(target->name + ": " + call.method);
  log.add("demo", target->name + ": " + call.method);
  json data = target_summary(*target);
  data["method"] = call.method;
  data["items"] = json::array();
  data["changes"] = std::move(changes);
  data["at"] = utc_timestamp();
  return envelope_ok(std::move(data), command, log);
}

Outcome generic_change(Call& call) {
  auto target = resolve_target(call);
  if (!target) return std::unexpected(target.error());
  const std::string command = command_of(call.method);
  const std::string change = call.method + " " + call.args().dump();
  return confirmed_write(call, [&](bool apply, Log& log) -> json {
    if (target->folder && target->folder_missing)
      return envelope_failed("no folder at " + target->project, command, log);
    log.add("demo", target->name + ": " + change);
    if (apply && target->game) {
      call.session.world.change(*target->game, [&](Game& game) { game.changes.push_back(change); });
    }
    if (!apply) log.add("demo", "dry run: nothing was changed");
    json data = target_summary(*target);
    data["method"] = call.method;
    data["applied"] = apply;
    return envelope_ok(std::move(data), command, log);
  });
}

Outcome generic_other(Call& call) {
  Log log;
  log.add("demo", call.method);
  return envelope_ok(json{{"method", call.method}, {"at", utc_timestamp()}}, command_of(call.method), log);
}

}  // namespace standin::handlers
