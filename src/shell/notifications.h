// Desktop notifications through the session's org.freedesktop.Notifications service, called
// directly so that a missing or failing service is reported (the higher-level helpers hide it).
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace tw::shell {

// Shows one notification with the service's defaults for everything but the title and body.
// Blocks for at most `limit` per bus call: never call it on the main thread. Nothing on
// success, else the service's text.
std::optional<std::string> show_notification(const std::string& app_name, const std::string& title,
                                             const std::string& body, std::chrono::milliseconds limit);

// `&`, `<` and `>` as entities, for servers that read markup in the body.
std::string escape_body_markup(const std::string& body);

}  // namespace tw::shell
