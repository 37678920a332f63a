#include "shell/opener.h"

#include <gio/gio.h>

#include <fstream>

namespace tw::shell {

std::optional<std::string> open_uri(const std::string& uri) {
#ifdef TIDEWARDEN_TEST_HOOKS
  // Tests record what would be opened instead of starting a browser.
  if (const char* log = g_getenv("TIDEWARDEN_TEST_OPENER_LOG")) {
    std::ofstream(log, std::ios::app) << uri << '\n';
    return std::nullopt;
  }
#endif
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return std::nullopt;
  std::string text = error ? error->message : "could not open";
  if (error) g_error_free(error);
  return text;
}

}  // namespace tw::shell
