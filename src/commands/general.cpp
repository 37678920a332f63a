/*
 * Answers app_info, open_external and log_webview, which are the three commands the dispatcher
 * runs even before host.state exists. open_external passes a URL through two gates. First, a
 * strict parser must accept the text. Second, is_allowed_external_url must accept the parsed URL,
 * which is also the test the card's link action uses. Only then is the parser's re-serialized form
 * given to the system opener.
 */
#include "commands/general.h"

#include "commands/guard.h"
#include "app/entry.h"
#include "app/logs.h"
#include "shell/opener.h"
#include "shell/strict_url.h"

#include <glib.h>

#include <array>

namespace tw {

namespace {

// The product's own web site.
constexpr std::string_view kWebsiteHost = "tidewarden.dev";

constexpr std::array<std::string_view, 10> kExternalHosts = {
    "play.google.com",         // Play Console
    "appstoreconnect.apple.com",
    "developer.apple.com",
    kWebsiteHost,
    "github.com",              // guides for coding agents
    "developer.android.com",
    "ffmpeg.org",
    "googlechromelabs.github.io",  // Chrome for Testing availability
    "git-scm.com",
    "console.cloud.google.com",
};

}  // namespace

bool is_allowed_external_url(std::string_view text) {
  auto url = shell::parse_strict_url(text);
  if (!url) return false;
  if (url->scheme != "https" || !url->username.empty() || url->password || url->port) return false;
  return std::find(kExternalHosts.begin(), kExternalHosts.end(), url->host) != kExternalHosts.end();
}

std::string external_refusal() {
  return "only the store consoles and " + std::string(kWebsiteHost) + " open from here";
}

CommandResult cmd_app_info(CommandCall& call) {
  if (auto e = check_caller(call)) return std::unexpected(*e);
  nlohmann::ordered_json info;
  info["version"] = call.host.context.version;
  info["identifier"] = call.host.context.identifier;
  info["platform"] = "linux";
  info["debug"] = false;
  // The home folder becomes null when GLib reports none or an empty one.
  const char* home = g_get_home_dir();
  if (home && *home) info["home"] = lossy_utf8(home);
  else info["home"] = nullptr;
  return info;
}

CommandResult cmd_open_external(CommandCall& call) {
  std::string text = call.args.text("url");
  if (auto e = check_caller(call)) return std::unexpected(*e);
  auto url = shell::parse_strict_url(text);
  if (!url) {
    // Refused by the conservative reader: either not a URL at all or one that a
    // standard parser might read differently; neither is opened.
    bool looks_like_url = text.find("://") != std::string::npos;
    return std::unexpected(error_from_message(looks_like_url ? external_refusal() : "not a URL"));
  }
  if (!is_allowed_external_url(text)) return std::unexpected(error_from_message(external_refusal()));
  // The opener gets the parser's serialization rather than the raw text, so it opens what was
  // checked.
  if (auto failure = shell::open_uri(url->serialize())) return std::unexpected(error_from_message(*failure));
  // A null result is the success answer.
  return nullptr;
}

CommandResult cmd_log_webview(CommandCall& call) {
  std::string level = call.args.text("level");
  std::string message = call.args.text("message");
  std::optional<std::string> detail = call.args.opt_text("detail");
  if (auto e = check_caller(call)) return std::unexpected(*e);
  if (auto written = log_webview_record(level, message, detail); !written)
    return std::unexpected(error_from_message(written.error()));
  return nullptr;
}

}  // namespace tw
