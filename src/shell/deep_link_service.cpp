/*
 * Registers the program with the desktop as the default opener of one or more URL schemes. It
 * writes an application desktop entry whose MimeType lists an "x-scheme-handler/<scheme>" type per
 * scheme, then asks GIO to make that entry the default for each type.
 */
#include "shell/deep_link_service.h"

#include "core/atomic_file.h"
#include "shell/autostart.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace tw::shell {

std::optional<std::string> register_scheme_handler(const std::filesystem::path& applications_dir,
                                                   const std::string& desktop_file_name,
                                                   const std::string& executable,
                                                   const std::vector<std::string>& schemes) {
  std::error_code ec;
  std::filesystem::create_directories(applications_dir, ec);
  // A directory that can't be created ends the call with the filesystem's error text.
  if (ec) return ec.message();
  std::string mime;
  // For the schemes "a" and "b", mime becomes "x-scheme-handler/a;x-scheme-handler/b;". With no
  // schemes it stays empty and no default is set.
  for (const auto& s : schemes) mime += "x-scheme-handler/" + s + ";";
  // "%u" is the desktop's field code for the link; it must stay unquoted.
  std::string entry = "[Desktop Entry]\nType=Application\nName=tidewarden\nExec=" + exec_value(executable, {}) +
                      " %u\nTerminal=false\nNoDisplay=true\nMimeType=" + mime + "\n";
  auto path = applications_dir / desktop_file_name;
  // The entry is written atomically, so a reader never sees a half-written file.
  if (auto written = write_file_atomically(path, entry); !written) return written.error();

  // The entry is read back from the file just written, so GIO works with what is on disk.
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(path.c_str());
  if (!info) return "could not read " + path.string();
  std::optional<std::string> failure;
  for (const auto& s : schemes) {
    GError* error = nullptr;
    std::string type = "x-scheme-handler/" + s;
    // A failure for one scheme does not stop the loop. Only the last failure's text is returned.
    if (!g_app_info_set_as_default_for_type(G_APP_INFO(info), type.c_str(), &error)) {
      failure = error ? error->message : "could not set the default handler";
      if (error) g_error_free(error);
    }
  }
  g_object_unref(info);
  return failure;
}

}  // namespace tw::shell
