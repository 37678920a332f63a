/*
 * Turns a path into a file URI and asks the session bus's FileManager1 service to show it, falling
 * back to opening a folder with the default handler. Both public functions use file_uri for the
 * conversion and return nothing on success or the failure's text.
 */
#include "shell/file_manager.h"

#include "shell/opener.h"

#include <gio/gio.h>

namespace tw::shell {

namespace {

// Long enough for a file manager that is started on demand; short, because the caller (and
// with it the window) waits.
constexpr int kShowItemsTimeoutMs = 5000;

// Takes ownership of error and frees it; the fallback covers a null error or one without a
// message.
std::string take_error(GError* error, const char* fallback) {
  std::string text = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return text;
}

std::optional<std::string> file_uri(const std::filesystem::path& path, std::string& uri) {
  std::error_code ignored;
  std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
  // absolute() gives an empty path on failure; the path as given is used then, and
  // g_filename_to_uri reports an error if it is relative.
  if (absolute.empty()) absolute = path;
  GError* error = nullptr;
  gchar* text = g_filename_to_uri(absolute.c_str(), nullptr, &error);
  if (!text) return take_error(error, "not a file path");
  uri = text;
  g_free(text);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> show_in_file_manager(const std::filesystem::path& item) {
  std::string uri;
  if (auto failure = file_uri(item, uri)) return failure;

  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) return take_error(error, "no session bus");

  // ShowItems takes a null-terminated URI list and a startup id, left empty here.
  const gchar* uris[] = {uri.c_str(), nullptr};
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs,
      nullptr, &error);
  g_object_unref(bus);
  if (!reply) return take_error(error, "the file manager did not answer");
  g_variant_unref(reply);
  return std::nullopt;
}

std::optional<std::string> reveal_item_or_open_folder(const std::optional<std::filesystem::path>& item,
                                                      const std::filesystem::path& folder) {
  // show_in_file_manager returns nothing on success, so the negation means the item was shown; its
  // failure text is dropped and the folder is opened instead.
  if (item && !show_in_file_manager(*item)) return std::nullopt;
  std::string uri;
  if (auto failure = file_uri(folder, uri)) return failure;
  return open_uri(uri);
}

}  // namespace tw::shell
