/*
 * Serves the tray card window. The main window pushes a snapshot, which is stored in a locked slot
 * and emitted to the card. The card reads it back with card_get and sends actions, which
 * run_card_action maps to host operations.
 */
#include "commands/card.h"

#include "commands/general.h"
#include "commands/guard.h"
#include "shell/bridge.h"
#include "shell/opener.h"
#include "shell/strict_url.h"
#include "tray/card.h"
#include "tray/routes.h"
#include "tray/tray.h"

namespace tw {

CommandResult cmd_card_snapshot(CommandCall& call) {
  const nlohmann::json& args = call.args.raw();
  // The snapshot may be any JSON value, null included, so presence is checked by hand with the
  // same wording as a missing key.
  if (!args.is_object() || !args.contains("snapshot"))
    call.args.fail("snapshot", "command card_snapshot missing required key snapshot");
  if (auto e = check_caller(call)) return std::unexpected(*e);
  auto kept = accept_card_snapshot(args.at("snapshot"));
  if (!kept) return std::unexpected(error_from_message("card snapshot refused"));
  // If the slot cannot be locked it keeps its old value, but the event is still emitted.
  if (auto held = card_snapshot_slot().lock()) **held = *kept;
  // A free-form value: its members in ascending order.
  call.host.bridge.emit_to("card", "card-snapshot", nlohmann::ordered_json(std::move(*kept)));
  return nullptr;
}

CommandResult cmd_card_get(CommandCall& call) {
  if (auto e = check_card_caller(call)) return std::unexpected(*e);
  std::optional<nlohmann::json> copy;
  // The copy is taken under the lock, so the conversion below runs without holding it.
  if (auto held = card_snapshot_slot().lock()) copy = **held;
  if (!copy) return nullptr;
  // Dumping and parsing turns the sorted json into ordered_json, keeping ascending member order.
  return nlohmann::ordered_json::parse(copy->dump());
}

CommandResult cmd_card_action(CommandCall& call) {
  std::string action = call.args.text("action");
  // A missing arg becomes the empty string for the actions that read it.
  std::string arg = call.args.opt_text("arg").value_or("");
  if (auto e = check_card_caller(call)) return std::unexpected(*e);
  return run_card_action(call.host, action, arg);
}

CommandResult run_card_action(Host& host, const std::string& action, const std::string& arg) {
  if (action == "hide") {
    hide_card(host);
  } else if (action == "open") {
    hide_card(host);
    show_main_from_card(host);
  } else if (action == "mute") {
    host.bridge.emit_to("main", "tray-action", "mute-toggle");
  } else if (action == "quit") {
    quit_program(host);
  } else if (action == "size") {
    auto height = parse_card_size(arg);
    // A size that does not parse leaves the card untouched.
    if (!height) return std::unexpected(error_from_message("bad size"));
    resize_card(host, *height);
  } else if (action == "ready") {
    emit_signal(host, "main", "card-request");
  } else if (action == "route") {
    // The route is checked before any window changes, so a bad route leaves the card shown.
    if (!validate_route(arg)) return std::unexpected(error_from_message("bad route"));
    hide_card(host);
    show_main_from_card(host);
    host.bridge.emit_to("main", "tray-route", arg);
  } else if (action == "refresh") {
    host.bridge.emit_to("main", "tray-action", "read");
  } else if (action == "external") {
    // The conservative reader: a text a standard parser might read another way is not a URL
    // this card opens.
    auto url = shell::parse_strict_url(arg);
    // The strict parse and the allow list on the raw text must both pass before the card hides;
    // the serialized URL is what opens.
    if (!url) return std::unexpected(error_from_message("not a URL"));
    if (!is_allowed_external_url(arg))
      return std::unexpected(error_from_message("only the store consoles open from here"));
    hide_card(host);
    if (auto failure = shell::open_uri(url->serialize())) return std::unexpected(error_from_message(*failure));
  } else {
    // An unknown action changes nothing.
    return std::unexpected(error_from_message("unknown card action"));
  }
  return nullptr;
}

}  // namespace tw
