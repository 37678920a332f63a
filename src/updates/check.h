// The update check: the channel's feed, the endpoint rule, and `update_check`'s answer.
#pragma once

#include "commands/error.h"
#include "shell/updater.h"

#include <chrono>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

struct AppContext;

// What a check needs of the program.
struct UpdateSource {
  std::string host;     // the update site
  std::string pubkey;   // Base64 of the minisign public-key file
  std::string version;  // the running version
  std::chrono::milliseconds timeout = std::chrono::seconds(30);
};

// The context's settings; in test builds TIDEWARDEN_TEST_UPDATER_PUBKEY replaces the key.
UpdateSource update_source(const AppContext& context);

// "https://{host}/desktop/latest.json" and the dev and beta feeds.
std::string update_endpoint(std::string_view channel, std::string_view host);

// Empty when the URL may be asked, else "update endpoint not allowed" or the parser's text.
std::optional<std::string> check_update_endpoint(std::string_view endpoint, std::string_view host);

std::expected<std::optional<shell::FoundRelease>, CommandError> check_for_update(const UpdateSource& source,
                                                                                 std::string_view channel);

// {current, channel, available, notes, date}.
nlohmann::ordered_json update_info(std::string_view current, std::string_view channel,
                                   const std::optional<shell::FoundRelease>& found);

}  // namespace tw
