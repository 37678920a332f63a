/*
 * Keeps one running instance per session over the D-Bus session bus. claim_single_instance first
 * puts a Handover object on the bus, then asks for the well-known name without queueing. The
 * winner keeps the object, and each later start's Handover call arrives in on_method_call. That
 * handler unpacks the argument list and working folder and passes them to the callback on a
 * worker. A loser drops its object and makes that Handover call itself, and
 * release_single_instance gives the name back.
 */
#include "shell/single_instance.h"

#include "shell/runtime.h"

#include <gio/gio.h>

#include <memory>

namespace tw::shell {

namespace {

constexpr const char* kObjectPath = "/dev/tidewarden/Desktop/Instance";
constexpr const char* kInterface = "dev.tidewarden.Desktop.Instance";
// The working folder travels as a byte array rather than a string, since D-Bus strings must be
// valid UTF-8 and a folder path need not be.
constexpr const char* kIntrospection =
    "<node><interface name='dev.tidewarden.Desktop.Instance'>"
    "<method name='Handover'><arg type='as' name='args' direction='in'/>"
    "<arg type='ay' name='cwd' direction='in'/></method>"
    "</interface></node>";

// Heap-held user data for the bus object. On the primary path it is never freed, because the
// object stays registered until the process ends.
struct Registration {
  HandoverCallback callback;
  GDBusConnection* connection = nullptr;
};

// Takes ownership of the error and frees it; a null error gives "unknown error".
std::string take_error(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* reg = static_cast<Registration*>(data);
  // Only Handover is served; any other method gets the standard unknown-method error.
  if (g_strcmp0(method, "Handover") != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", "unknown");
    return;
  }
  GVariant* args_v = nullptr;
  GVariant* cwd_v = nullptr;
  g_variant_get(parameters, "(@as@ay)", &args_v, &cwd_v);
  std::vector<std::string> args;
  gsize n = 0;
  const gchar** strv = g_variant_get_strv(args_v, &n);
  for (gsize i = 0; i < n; ++i) args.emplace_back(strv[i]);
  g_free(strv);
  gsize cwd_len = 0;
  // The byte array carries no terminating zero, so the string is built from the pointer and the
  // length. An empty array may give a null pointer, which becomes an empty folder.
  const char* cwd_bytes = static_cast<const char*>(g_variant_get_fixed_array(cwd_v, &cwd_len, 1));
  std::string cwd(cwd_bytes ? cwd_bytes : "", cwd_len);
  g_variant_unref(args_v);
  g_variant_unref(cwd_v);
  // The reply goes out before the callback runs, so the second start's blocking call returns at
  // once instead of waiting on the hand-over's work.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // The hand-over runs off the main thread.
  spawn([cb = reg->callback, args = std::move(args), cwd = std::move(cwd)]() mutable {
    cb(std::move(args), std::move(cwd));
  });
}

}  // namespace

SingleInstance claim_single_instance(const std::string& bus_name, const std::vector<std::string>& args,
                                     const std::string& cwd, HandoverCallback on_second_instance) {
  SingleInstance result;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    result.detail = take_error(error);
    return result;
  }

  // Register the object before asking for the name, so a hand-over can never arrive at a
  // name whose object is not there yet.
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  auto* reg = new Registration{std::move(on_second_instance), bus};
  static const GDBusInterfaceVTable vtable = {on_method_call, nullptr, nullptr, {}};
  guint id = g_dbus_connection_register_object(bus, kObjectPath, node->interfaces[0], &vtable, reg, nullptr, &error);
  if (id == 0) {
    result.detail = take_error(error);
    delete reg;
    return result;
  }

  // Flag 4 makes the bus answer at once instead of queueing this process for the name; the answer
  // is a single reply code.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", bus_name.c_str(), 4u /* DBUS_NAME_FLAG_DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (!reply) {
    result.detail = take_error(error);
    g_dbus_connection_unregister_object(bus, id);
    delete reg;
    return result;
  }
  guint32 code = 0;
  g_variant_get(reply, "(u)", &code);
  g_variant_unref(reply);
  // Any other code, such as the name being held by another connection, means this process is the
  // second start.
  if (code == 1 /* primary owner */ || code == 4 /* already owner */) {
    result.outcome = SingleInstance::Outcome::primary;
    return result;  // the registration lives as long as the process
  }
  // The losing process will never be called, so its object and registration are removed before the
  // hand-over.
  g_dbus_connection_unregister_object(bus, id);
  delete reg;

  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
  for (const auto& a : args) g_variant_builder_add(&builder, "s", a.c_str());
  GVariant* cwd_v = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, cwd.data(), cwd.size(), 1);
  // The timeout is ten seconds; the running instance replies as soon as it has unpacked the
  // arguments in on_method_call.
  GVariant* done = g_dbus_connection_call_sync(bus, bus_name.c_str(), kObjectPath, kInterface, "Handover",
                                               g_variant_new("(as@ay)", &builder, cwd_v), nullptr,
                                               G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
  // The outcome is left at unavailable, its default, as on every failure above.
  if (!done) {
    result.detail = take_error(error);
    return result;  // the other instance did not answer: run on our own
  }
  g_variant_unref(done);
  result.outcome = SingleInstance::Outcome::handed_over;
  return result;
}

void release_single_instance(const std::string& bus_name) {
  // No error is collected: with no bus there is nothing to release, and the reply code of the call
  // is not examined.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "ReleaseName",
                                                g_variant_new("(s)", bus_name.c_str()), G_VARIANT_TYPE("(u)"),
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
  g_object_unref(bus);
}

}  // namespace tw::shell
