/*
 * Sends one notification over the session bus: asks the server's capabilities, escapes the body
 * when the server reads markup, then calls Notify and reports the service's error text on failure.
 */
#include "shell/notifications.h"

#include <gio/gio.h>

namespace tw::shell {

namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

// Takes ownership of error and frees it; a null error yields the fallback.
std::string error_text(GError* error, const char* fallback) {
  if (!error) return fallback;
  // The service's own text, without the bus's error-name prefix.
  g_dbus_error_strip_remote_error(error);
  std::string text = error->message;
  g_error_free(error);
  return text;
}

bool reads_markup(GDBusConnection* bus, int timeout_ms) {
  GVariant* caps = g_dbus_connection_call_sync(bus, kName, kPath, kName, "GetCapabilities", nullptr,
                                               G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr,
                                               nullptr);
  // A failed or unanswered GetCapabilities call counts as no markup, so the body is then sent
  // unescaped.
  if (!caps) return false;
  bool markup = false;
  GVariantIter* iter = nullptr;
  g_variant_get(caps, "(as)", &iter);
  const gchar* cap = nullptr;
  while (g_variant_iter_loop(iter, "&s", &cap)) markup = markup || std::string_view(cap) == "body-markup";
  g_variant_iter_free(iter);
  g_variant_unref(caps);
  return markup;
}

}  // namespace

// Only these three characters are replaced: "a<b & c" becomes "a&lt;b &amp; c".
std::string escape_body_markup(const std::string& body) {
  std::string out;
  for (char c : body) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out.push_back(c);
  }
  return out;
}

std::optional<std::string> show_notification(const std::string& app_name, const std::string& title,
                                             const std::string& body, std::chrono::milliseconds limit) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) return error_text(error, "no session bus");
  // The limit applies to each of the two bus calls, so the whole call can block for up to twice
  // the limit.
  const int timeout_ms = static_cast<int>(limit.count());
  std::string shown_body = reads_markup(bus, timeout_ms) ? escape_body_markup(body) : body;
  GVariantBuilder actions, hints;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  // Notify's arguments follow the freedesktop spec: replaces id 0 for a new notification, no icon,
  // no actions or hints, and expire timeout -1 for the server's default. The returned id is
  // dropped.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kName, kPath, kName, "Notify",
      g_variant_new("(susssasa{sv}i)", app_name.c_str(), 0u, "", title.c_str(), shown_body.c_str(), &actions, &hints,
                    -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, &error);
  g_object_unref(bus);
  if (!reply) return error_text(error, "the notification could not be shown");
  g_variant_unref(reply);
  return std::nullopt;
}

}  // namespace tw::shell
