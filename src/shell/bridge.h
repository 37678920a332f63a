// The bridge between pages and host: commands in (with the access check first),
// answers out exactly once, and host events to one window.
#pragma once

#include "shell/acl.h"
#include "shell/windows.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <concepts>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace tw::shell {

// The page's promise for one call. Answers exactly once, from any thread; an answer
// never given is given as a failure when the last reference goes.
class Reply {
 public:
  Reply(WebKitScriptMessageReply* reply, JSCContext* context);
  ~Reply();
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;

  void resolve(nlohmann::ordered_json value);
  // A plain-text rejection (the shell's own refusals, undecodable arguments).
  void reject_text(std::string text);
  // A rejection with a JSON value (the host's error record).
  void reject_value(nlohmann::ordered_json value);
  bool answered() const { return answered_.load(); }

 private:
  // {ok: true, value} or {ok: false, error}, sent once.
  void send(bool ok, nlohmann::ordered_json payload);

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::atomic<bool> answered_{false};
};

// One command call as the dispatcher sees it.
struct Invocation {
  std::string command;
  nlohmann::json args;
  std::string window;  // the calling window's label
  std::shared_ptr<Reply> reply;
};

// Answers true when it knew the command (and then owns the reply), false otherwise.
using CommandHandler = std::function<bool(Invocation&)>;

// What a page message must look like before anything else reads it.
struct Message {
  std::string cmd;
  nlohmann::json args;
};
// Checks shape, size and nesting; the error text on refusal.
std::variant<Message, std::string> read_message(std::string_view json_text);

// The document-start script that defines `window.__TIDEWARDEN_IPC__`.
const std::string& page_bridge_script();

class Bridge {
 public:
  Bridge(Windows& windows, const AccessTable& access, CommandHandler handler);
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Sends an event to one window's current page (any thread). Only pages that
  // subscribed to the event get it. The payload goes out with its members in the order it
  // holds them: a record's in declaration order, a free-form value's in ascending order.
  void emit_to(std::string label, std::string event, nlohmann::ordered_json payload);
  // Like emit_to, but when the page has not subscribed yet (still loading) the latest
  // payload is kept and delivered as soon as it subscribes to the event.
  void emit_or_keep(std::string label, std::string event, nlohmann::ordered_json payload);
  // A sorted document would put a record's members in name order: convert it on purpose.
  template <class J>
    requires std::same_as<std::remove_cvref_t<J>, nlohmann::json>
  void emit_to(std::string, std::string, J&&) = delete;
  template <class J>
    requires std::same_as<std::remove_cvref_t<J>, nlohmann::json>
  void emit_or_keep(std::string, std::string, J&&) = delete;

  // Host-side listeners for the shell's own events (e.g. "deep-link://new-url").
  void listen_host(std::string event, std::function<void(const nlohmann::json&)> listener);
  void emit_host(const std::string& event, const nlohmann::json& payload);

  // The window's current page URL, from any thread; nothing when there is no such window.
  std::optional<std::string> page_url(std::string_view label);

  // Number of subscriptions a window's current page holds for an event (for tests).
  std::size_t subscriptions(std::string_view label, std::string_view event);

 private:
  void attach(Window& window);
  void on_message(Window& window, JSCValue* value, WebKitScriptMessageReply* reply);
  void shell_command(Window& window, const Message& message, const std::shared_ptr<Reply>& reply);

  Windows& windows_;
  const AccessTable& access_;
  CommandHandler handler_;
  // label -> event -> subscription ids of the current page
  std::map<std::string, std::map<std::string, std::set<double>>, std::less<>> subscriptions_;
  // label -> event -> payload kept for a page that has not subscribed yet
  std::map<std::string, std::map<std::string, nlohmann::ordered_json>, std::less<>> kept_;
  std::mutex host_listeners_mutex_;
  std::map<std::string, std::vector<std::function<void(const nlohmann::json&)>>> host_listeners_;
};

}  // namespace tw::shell
