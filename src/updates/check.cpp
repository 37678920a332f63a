/*
 * Finds and checks the update offer. update_source gathers the update host, running version and
 * updater public key from the app context. update_endpoint derives the channel's URL, which
 * check_update_endpoint must accept before check_for_update asks the updater, using
 * is_newer_release as the comparator. update_info shapes the current version, channel and any
 * offer as JSON for the page.
 */
#include "updates/check.h"

#include "app/context.h"
#include "shell/url.h"
#include "updates/version.h"

#include <cstdlib>

namespace tw {

UpdateSource update_source(const AppContext& context) {
  UpdateSource source;
  source.host = context.update_host;
  source.version = context.version;
  // get throws if the pubkey member is not a string.
  if (auto it = context.plugins.find("updater"); it != context.plugins.end() && it->second.contains("pubkey"))
    source.pubkey = it->second["pubkey"].get<std::string>();
#ifdef TIDEWARDEN_TEST_HOOKS
  // In test builds a non-empty environment key replaces the configured one.
  if (const char* key = std::getenv("TIDEWARDEN_TEST_UPDATER_PUBKEY"); key && *key) source.pubkey = key;
#endif
  return source;
}

std::string update_endpoint(std::string_view channel, std::string_view host) {
  std::string_view path = channel == "dev"    ? "/desktop/dev/latest.json"
                          : channel == "beta" ? "/desktop/beta/latest.json"
                                              : "/desktop/latest.json";
  return "https://" + std::string(host) + std::string(path);
}

std::optional<std::string> check_update_endpoint(std::string_view endpoint, std::string_view host) {
  auto url = shell::parse_url(endpoint);
  if (!url) return "relative URL without a base: " + std::string(endpoint);
  // The built URL must still be https on exactly the given host, with no port, no user info and a
  // path under /desktop/. A host text such as "a.example/x" parses to host "a.example" and is
  // refused.
  if (url->scheme != "https" || !url->host || *url->host != host || url->port || !url->username.empty() ||
      !url->password.empty() || !url->path.starts_with("/desktop/"))
    return std::string("update endpoint not allowed");
  return std::nullopt;
}

std::expected<std::optional<shell::FoundRelease>, CommandError> check_for_update(const UpdateSource& source,
                                                                                 std::string_view channel) {
  const std::string endpoint = update_endpoint(channel, source.host);
  if (auto refused = check_update_endpoint(endpoint, source.host)) return std::unexpected(error_from_message(*refused));
  shell::UpdaterSettings settings;
  settings.endpoint = endpoint;
  settings.pubkey = source.pubkey;
  settings.current_version = source.version;
  settings.user_agent = "tidewarden-desktop/" + source.version;
  settings.timeout = source.timeout;
  // The updater passes the running version first and the offered one second.
  settings.comparator = [](std::string_view running, std::string_view offered) {
    return is_newer_release(running, offered);
  };
  auto found = shell::updater_check(settings);
  // The raw updater error is reworded with friendly_update_error before it becomes the command
  // error.
  if (!found) return std::unexpected(error_from_message(friendly_update_error(found.error(), source.host)));
  return *found;
}

nlohmann::ordered_json update_info(std::string_view current, std::string_view channel,
                                   const std::optional<shell::FoundRelease>& found) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["current"] = current;
  out["channel"] = channel;
  // Without an offer, or without notes or a date, the member is null; ordered_json keeps the order
  // current, channel, available, notes, date.
  out["available"] = found ? nlohmann::ordered_json(found->version) : nlohmann::ordered_json(nullptr);
  out["notes"] = found && found->notes ? nlohmann::ordered_json(*found->notes) : nlohmann::ordered_json(nullptr);
  out["date"] = found && found->date ? nlohmann::ordered_json(*found->date) : nlohmann::ordered_json(nullptr);
  return out;
}

}  // namespace tw
