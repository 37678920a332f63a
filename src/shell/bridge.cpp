/*
 * Connects the web pages in each window to the host. A script run at every document start gives
 * pages `invoke` and `listen`, which post JSON text through a WebKit script-message handler.
 * on_message checks the text with read_message and the access table, then sends "plugin:" commands
 * to shell_command and all other commands to the command handler. Each call carries a shared Reply
 * that sends one JSON envelope back on the main thread. Events go the other way through emit_to
 * and emit_or_keep, which read the per-window subscription sets and kept payloads and then call
 * the page's deliver function.
 */
#include "shell/bridge.h"

#include "shell/runtime.h"
#include "shell/scheme.h"

#include <gtk/gtk.h>

namespace tw::shell {

namespace {

using nlohmann::json;

// Upper bound on an incoming message's text: 64 << 20 bytes, which is 64 MiB. read_message refuses
// anything longer before it even scans the text.
constexpr std::size_t kMaxMessageBytes = 64u << 20;
// Deepest bracket nesting read_message accepts. json_depth measures it before parsing, so a deeply
// nested text is refused before it is parsed at all.
constexpr int kMaxDepth = 256;

// Compact output with non-ASCII characters left unescaped. Invalid UTF-8 inside strings is
// replaced by U+FFFD instead of making dump throw, so an answer or event holding bad bytes still
// goes out.
template <class J>
std::string dump(const J& value) {
  return value.dump(-1, ' ', false, J::error_handler_t::replace);
}

// Nesting depth of a JSON text, without recursion (strings skipped).
int json_depth(std::string_view text) {
  // depth follows the current level and max keeps the highest level seen. The result is max, not
  // the level at the end of the text.
  int depth = 0, max = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      // A backslash skips the next character, so an escaped quote inside a string does not end the
      // string.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '{' || c == '[') max = std::max(max, ++depth);
    else if (c == '}' || c == ']') --depth;
  }
  return max;
}

bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
              c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Reply

Reply::Reply(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

// Runs when the last shared reference goes. If nothing answered, the page gets a code -1 error
// record. send ignores this when another thread answered first.
Reply::~Reply() {
  if (!answered_.load()) {
    nlohmann::ordered_json error;
    error["code"] = -1;
    error["message"] = "the command ended without an answer";
    reject_value(std::move(error));
  }
}

void Reply::resolve(nlohmann::ordered_json value) {
  send(true, std::move(value));
}

void Reply::reject_text(std::string text) {
  send(false, std::move(text));
}

void Reply::reject_value(nlohmann::ordered_json value) {
  send(false, std::move(value));
}

void Reply::send(bool ok, nlohmann::ordered_json payload) {
  // exchange returns the previous flag. Only the first caller sees false and goes on, so at most
  // one envelope is ever sent, even when threads race or the destructor runs after an answer.
  if (answered_.exchange(true)) return;
  // The envelope travels as JSON text: values handed across as objects lose their
  // member order on the way to the page. The tree is freed here, before the text goes
  // to the main thread, so that a large answer is wholly released once it is delivered.
  std::string text;
  {
    nlohmann::ordered_json envelope;
    envelope["ok"] = ok;
    // resolve(5) gives {"ok":true,"value":5} and a reject gives {"ok":false,"error":...}. These
    // are exactly the shapes the page script's unwrap reads.
    envelope[ok ? "value" : "error"] = std::move(payload);
    text = dump(envelope);
  }
  // The WebKit objects move into the posted work, which releases them on the main thread.
  on_main([reply = reply_, context = context_, text = std::move(text)]() mutable {
    // The page gets the envelope as a JavaScript string and parses it itself. If no string value
    // can be made, the call still ends, with an error message.
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    if (value) {
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
    } else {
      webkit_script_message_reply_return_error_message(reply, "the answer could not be delivered");
    }
    // send runs once per Reply, because the destructor sends when nothing else did. So the
    // references taken in the constructor are dropped here exactly once, on the main thread.
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
    std::size_t size = text.size();
    // Swapping with an empty string frees the text's buffer before release_freed_memory_after is
    // given its size.
    std::string().swap(text);
    release_freed_memory_after(size);
  });
}

// ---------------------------------------------------------------------------------------
// Messages

std::variant<Message, std::string> read_message(std::string_view text) {
  // The cheap size check comes first, so the depth scan only ever walks a bounded text.
  if (text.size() > kMaxMessageBytes) return std::string("message too large");
  if (json_depth(text) > kMaxDepth) return std::string("message nested too deeply");
  // With exceptions turned off, malformed JSON produces a discarded value instead of throwing. The
  // next check turns that value into an error text.
  json value = json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::string("invalid message: expected an object");
  auto cmd = value.find("cmd");
  if (cmd == value.end() || !cmd->is_string()) return std::string("invalid message: `cmd` must be a string");
  auto args = value.find("args");
  // For example, `{"cmd":"x"}` fails here because `args` is missing, and `{"cmd":"x","args":[]}`
  // fails because `args` is not an object.
  if (args == value.end() || !args->is_object()) return std::string("invalid message: `args` must be an object");
  // args is moved out of the parsed tree. Any top-level keys other than cmd and args are ignored.
  return Message{cmd->get<std::string>(), std::move(*args)};
}

// The script is built once and returned by reference. In the page it does nothing when the handler
// is missing. invoke posts `{cmd,args}` as JSON text and unwraps the envelope. listen stores the
// handler under a numeric id and registers that id with the host, and the function it returns
// unregisters it. deliver calls every local handler whose event matches. The two window properties
// can't be rewritten or deleted.
const std::string& page_bridge_script() {
  static const std::string script = R"JS((() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.tidewarden;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const listeners = new Map();
  let nextId = 1;
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const unwrap = (text) => {
    const envelope = typeof text === 'string' ? parse(text) : null;
    return envelope && envelope.ok === true ? envelope.value : Promise.reject(envelope ? envelope.error : 'no answer');
  };
  const invoke = (cmd, args = {}) => {
    try {
      // Sent as JSON text: the host reads text far faster than a structured value.
      return post(stringify({ cmd, args })).then(unwrap);
    } catch (error) {
      return Promise.reject(String(error));
    }
  };
  const listen = (event, handler) => {
    const id = nextId++;
    listeners.set(id, { event, handler });
    return invoke('plugin:event|listen', { event, handler: id }).then(
      () => () => {
        if (listeners.delete(id)) invoke('plugin:event|unlisten', { event, eventId: id }).catch(() => {});
      },
      (error) => {
        listeners.delete(id);
        throw error;
      });
  };
  const deliver = (event, payload) => {
    for (const [id, l] of listeners) {
      if (l.event !== event) continue;
      try {
        l.handler({ event, id, payload });
      } catch (error) {
        setTimeout(() => { throw error; });
      }
    }
  };
  const fixed = { enumerable: false, configurable: false, writable: false };
  Object.defineProperty(window, '__TIDEWARDEN_IPC__', { ...fixed, value: Object.freeze({ invoke, listen }) });
  Object.defineProperty(window, '__TIDEWARDEN_DELIVER__', { ...fixed, value: deliver });
})();)JS";
  return script;
}

// ---------------------------------------------------------------------------------------
// Bridge

Bridge::Bridge(Windows& windows, const AccessTable& access, CommandHandler handler)
    : windows_(windows), access_(access), handler_(std::move(handler)) {
  // Every document in every window gets the page script. Windows created later are attached as
  // they appear.
  windows_.add_document_start_script(page_bridge_script());
  windows_.on_window_created([this](Window& w) { attach(w); });
  windows_.on_window_destroyed([this](const std::string& label) {
    // Subscriptions and kept payloads for a destroyed window are dropped, so nothing stored under
    // its label outlives it.
    subscriptions_.erase(label);
    kept_.erase(label);
  });
}

void Bridge::attach(Window& window) {
  // A null world name means the handler is registered in the page's default script world.
  webkit_user_content_manager_register_script_message_handler_with_reply(window.content, "tidewarden", nullptr);
  struct Ctx {
    Bridge* bridge;
    std::string label;
  };
  // Ctx is freed by the destroy notify when the signal handler goes away. It holds the label, not
  // the Window, and the window is looked up again for each message.
  auto* ctx = new Ctx{this, window.label};
  g_signal_connect_data(
      window.content, "script-message-with-reply-received::tidewarden",
      G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
        auto* c = static_cast<Ctx*>(data);
        // If no window has this label any more, the message is not passed on.
        if (Window* w = c->bridge->windows_.find(c->label)) c->bridge->on_message(*w, value, reply);
        // Returning TRUE tells WebKit the handler took the message and will answer it through the
        // reply.
        return TRUE;
      }),
      ctx, [](gpointer data, GClosure*) { delete static_cast<Ctx*>(data); }, GConnectFlags(0));

#ifdef TIDEWARDEN_TEST_HOOKS
  // Test builds only: a bare round trip (no access check, no dispatcher) that the bridge
  // benchmark measures the real path against.
  webkit_user_content_manager_register_script_message_handler_with_reply(window.content, "bench_echo", nullptr);
  g_signal_connect(window.content, "script-message-with-reply-received::bench_echo",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer) -> gboolean {
                     // The test channel sends the posted value straight back.
                     webkit_script_message_reply_return_value(reply, value);
                     return TRUE;
                   }),
                   nullptr);
#endif

  // A new page starts with no subscriptions.
  g_signal_connect_data(
      window.view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        // Only a committed load has replaced the old document. The old page's subscription ids are
        // then cleared, but kept payloads stay for the new page.
        if (event != WEBKIT_LOAD_COMMITTED) return;
        auto* c = static_cast<Ctx*>(data);
        c->bridge->subscriptions_.erase(c->label);
      }),
      new Ctx{this, window.label}, [](gpointer data, GClosure*) { delete static_cast<Ctx*>(data); },
      GConnectFlags(0));
}

void Bridge::on_message(Window& window, JSCValue* value, WebKitScriptMessageReply* webkit_reply) {
  // The Reply is shared because a command handler may keep it and answer later from another
  // thread.
  auto reply = std::make_shared<Reply>(webkit_reply, jsc_value_get_context(value));
  // The page script sends text, which is read as is. An object is serialized to JSON by
  // JavaScriptCore, and any other value is refused.
  char* text = jsc_value_is_string(value) ? jsc_value_to_string(value)
               : jsc_value_is_object(value) ? jsc_value_to_json(value, 0)
                                            : nullptr;
  if (!text) {
    reply->reject_text("invalid message: expected an object");
    return;
  }
  auto parsed = read_message(text);
  // Freeing the text is possible here because the parsed message holds its own strings.
  g_free(text);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    reply->reject_text(*error);
    return;
  }
  auto& message = std::get<Message>(parsed);

  const char* uri = webkit_web_view_get_uri(window.view);
  // A page with no URI never counts as the app's origin.
  bool app_origin = uri && is_app_origin(uri);
  // The access check runs before both routes, so shell commands are checked too.
  if (!access_allowed(access_, message.cmd, window.label, app_origin)) {
    reply->reject_text("Command " + message.cmd + " not allowed by ACL");
    return;
  }
  // Names starting with "plugin:" are kept for the shell and never reach the command handler.
  if (message.cmd.starts_with("plugin:")) {
    shell_command(window, message, reply);
    return;
  }
  // The command name is copied, not moved, because the not-found text below still reads
  // message.cmd.
  Invocation call{message.cmd, std::move(message.args), window.label, reply};
  bool known = false;
  try {
    // The handler returns true when it knows the command, and then it owns the reply. If it
    // already answered and then throws, send ignores the error record built below.
    known = handler_(call);
  } catch (const std::exception& e) {
    nlohmann::ordered_json error;
    error["code"] = -1;
    error["message"] = e.what();
    reply->reject_value(std::move(error));
    return;
  }
  // For an unknown command the reply is still held here, so this rejection is what the page
  // receives.
  if (!known) reply->reject_text("Command " + message.cmd + " not found");
}

void Bridge::shell_command(Window& window, const Message& message, const std::shared_ptr<Reply>& reply) {
  const json& args = message.args;
  if (message.cmd == "plugin:event|listen" || message.cmd == "plugin:event|unlisten") {
    auto event = args.find("event");
    if (event == args.end() || !event->is_string() || !valid_event_name(event->get<std::string>())) {
      // substr(7) drops the seven characters of "plugin:", so the text names "event|listen" or
      // "event|unlisten".
      reply->reject_text("invalid args `event` for command `" + message.cmd.substr(7) + "`: invalid event name");
      return;
    }
    // The key names match the page script: listen sends its id as `handler`, and unlisten sends it
    // as `eventId`.
    const char* id_key = message.cmd == "plugin:event|listen" ? "handler" : "eventId";
    auto id = args.find(id_key);
    if (id == args.end() || !id->is_number()) {
      reply->reject_text("invalid args `" + std::string(id_key) + "` for command `" + message.cmd.substr(7) +
                         "`: expected a number");
      return;
    }
    // operator[] creates the inner maps on demand, so even an unlisten for an event never
    // subscribed leaves an empty set behind.
    auto& ids = subscriptions_[window.label][event->get<std::string>()];
    if (message.cmd == "plugin:event|listen") {
      // The ids are stored as doubles, and a repeated id is stored once.
      ids.insert(id->get<double>());
      // The page's promise resolves with its own id before any kept payload is passed on.
      reply->resolve(nlohmann::ordered_json(*id));
      auto kept = kept_.find(window.label);
      if (kept != kept_.end()) {
        auto payload = kept->second.find(event->get<std::string>());
        if (payload != kept->second.end()) {
          // Each kept payload is handed to emit_to and then erased, so it is delivered at most
          // once.
          emit_to(window.label, payload->first, std::move(payload->second));
          kept->second.erase(payload);
        }
      }
    } else {
      // Erasing an id that is not there does nothing, and the call still resolves.
      ids.erase(id->get<double>());
      reply->resolve(nullptr);
    }
    return;
  }
  if (message.cmd == "plugin:window|start_dragging") {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window.window));
    // The pointer's position on screen becomes the starting point of a window move driven by
    // button 1.
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window.window, 1, x, y, GDK_CURRENT_TIME);
    reply->resolve(nullptr);
    return;
  }
#ifdef TIDEWARDEN_TEST_HOOKS
  // Test builds only: lets an end-to-end test send an event to any window.
  if (message.cmd == "plugin:test|emit_to") {
    // Missing fields default to empty. The payload is converted to ordered_json because the
    // overloads taking plain json are deleted.
    emit_to(args.value("label", ""), args.value("event", ""), nlohmann::ordered_json(args.value("payload", json())));
    reply->resolve(nullptr);
    return;
  }
  // ...and press a key on a window as the keyboard does: WebDriver's keys reach only the
  // page, never the window's own key handlers.
  if (message.cmd == "plugin:test|key") {
    Window* w = windows_.find(args.value("label", ""));
    const guint keyval = gdk_keyval_from_name(args.value("key", "").c_str());
    if (!w || keyval == GDK_KEY_VoidSymbol) {
      reply->reject_text("no such window or key");
      return;
    }
    GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(w->window));
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w->window));
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    // gdk_event_free drops a reference to the event's window, so one is taken here.
    event->key.window = target ? GDK_WINDOW(g_object_ref(target)) : nullptr;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    event->key.state = args.value("ctrl", false) ? GDK_CONTROL_MASK : 0;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // The first hardware keycode the keymap gives for the key is used, and it stays unset when
    // there is none.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count) && count > 0)
      event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    // Answered first: the key may end the program.
    reply->resolve(nullptr);
    // The event goes through GTK's main handling, so the window's own key handlers see it.
    gtk_main_do_event(event);
    gdk_event_free(event);
    return;
  }
  // ...and ask a window to close, as the window manager's close button does.
  if (message.cmd == "plugin:test|close") {
    if (Window* w = windows_.find(args.value("label", ""))) gtk_window_close(w->window);
    reply->resolve(nullptr);
    return;
  }
  // ...and take a PNG of a window's visible page (WebDriver's own screenshot does not
  // answer for this program's views).
  if (message.cmd == "plugin:test|snapshot") {
    Window* w = windows_.find(args.value("label", ""));
    if (!w) {
      reply->reject_text("no such window");
      return;
    }
    // The heap copy keeps the Reply alive until the snapshot callback runs. The callback takes it
    // over with unique_ptr and frees it on every path.
    auto* held = new std::shared_ptr<Reply>(reply);
    webkit_web_view_get_snapshot(
        w->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::shared_ptr<Reply>> r(static_cast<std::shared_ptr<Reply>*>(data));
          GError* error = nullptr;
          cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
          if (!surface) {
            (*r)->reject_text(error ? error->message : "no snapshot");
            if (error) g_error_free(error);
            return;
          }
          std::string png;
          // Cairo writes the PNG in chunks, and each chunk is appended to the string.
          cairo_surface_write_to_png_stream(
              surface,
              +[](void* closure, const unsigned char* bytes, unsigned int length) {
                static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(bytes), length);
                return CAIRO_STATUS_SUCCESS;
              },
              &png);
          cairo_surface_destroy(surface);
          // Base64 lets the PNG bytes travel inside the JSON envelope as a string.
          gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size());
          (*r)->resolve(std::string(encoded));
          g_free(encoded);
        },
        held);
    return;
  }
  // ...and show one (a test window starts hidden, and GTK closes only a shown window).
  if (message.cmd == "plugin:test|show") {
    windows_.show(args.value("label", ""));
    reply->resolve(nullptr);
    return;
  }
  // ...and see whether a window is shown.
  if (message.cmd == "plugin:test|visible") {
    Window* w = windows_.find(args.value("label", ""));
    // An unknown label gives false, the same as a hidden window.
    reply->resolve(w && gtk_widget_get_visible(GTK_WIDGET(w->window)));
    return;
  }
#endif
  // Every "plugin:" command not matched above ends here. In builds without test hooks this
  // includes all the test commands.
  reply->reject_text("Command " + message.cmd + " not found");
}

// The event is delivered only when the page currently holds at least one subscription to it and
// the window still exists. Otherwise it is dropped, not kept.
void Bridge::emit_to(std::string label, std::string event, nlohmann::ordered_json payload) {
  on_main([this, label = std::move(label), event = std::move(event), payload = std::move(payload)] {
    auto by_label = subscriptions_.find(label);
    if (by_label == subscriptions_.end()) return;
    auto ids = by_label->second.find(event);
    if (ids == by_label->second.end() || ids->second.empty()) return;
    Window* w = windows_.find(label);
    if (!w) return;
    // The payload travels as an argument, never as script text.
    GVariantDict dict;
    g_variant_dict_init(&dict, nullptr);
    g_variant_dict_insert(&dict, "event", "s", event.c_str());
    g_variant_dict_insert(&dict, "payload", "s", dump(payload).c_str());
    // The floating dictionary variant is passed straight into the call, and the result is not
    // awaited.
    webkit_web_view_call_async_javascript_function(
        w->view, "window.__TIDEWARDEN_DELIVER__(event, JSON.parse(payload));", -1, g_variant_dict_end(&dict),
        nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

// The check runs on the main thread, where subscriptions change. A subscribed page gets the
// payload through emit_to. Otherwise the payload replaces any earlier one, so after two emits
// before a subscribe only the second is delivered.
void Bridge::emit_or_keep(std::string label, std::string event, nlohmann::ordered_json payload) {
  on_main([this, label = std::move(label), event = std::move(event), payload = std::move(payload)]() mutable {
    auto by_label = subscriptions_.find(label);
    // count is checked before at, so at never throws for a missing event.
    bool subscribed = by_label != subscriptions_.end() && by_label->second.count(event) &&
                      !by_label->second.at(event).empty();
    if (subscribed) emit_to(label, event, std::move(payload));
    else kept_[label][event] = std::move(payload);
  });
}

void Bridge::listen_host(std::string event, std::function<void(const json&)> listener) {
  // Host listeners can be added from any thread, so the mutex guards the map.
  std::lock_guard lock(host_listeners_mutex_);
  host_listeners_[std::move(event)].push_back(std::move(listener));
}

void Bridge::emit_host(const std::string& event, const json& payload) {
  std::vector<std::function<void(const json&)>> listeners;
  {
    std::lock_guard lock(host_listeners_mutex_);
    // The listeners are copied under the lock and called without it, so a listener may call
    // listen_host or emit_host without blocking on the mutex.
    if (auto it = host_listeners_.find(event); it != host_listeners_.end()) listeners = it->second;
  }
  for (auto& l : listeners) l(payload);
}

std::optional<std::string> Bridge::page_url(std::string_view label) {
  // on_main_wait runs the lookup on the main thread and blocks until it returns. A window that
  // exists but has no URI gives an empty string.
  return on_main_wait([this, label = std::string(label)]() -> std::optional<std::string> {
    Window* w = windows_.find(label);
    if (!w) return std::nullopt;
    const char* uri = webkit_web_view_get_uri(w->view);
    return std::string(uri ? uri : "");
  });
}

std::size_t Bridge::subscriptions(std::string_view label, std::string_view event) {
  // Capturing by reference works only because on_main_wait blocks until the lambda has run.
  return on_main_wait([&]() -> std::size_t {
    auto by_label = subscriptions_.find(label);
    if (by_label == subscriptions_.end()) return 0;
    // The outer map's std::less<> allows lookup by string_view. The inner map needs a std::string.
    auto ids = by_label->second.find(std::string(event));
    return ids == by_label->second.end() ? 0 : ids->second.size();
  });
}

}  // namespace tw::shell
