// One request on a libcurl handle with redirects followed by hand, so the caller's policy
// sees every target before it is contacted, and the body handed over chunk by chunk.
#pragma once

#include "shell/http.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tw::shell {

struct ResponseHead {
  long status = 0;
  std::optional<std::uint64_t> content_length;  // only a plain unsigned decimal
  std::string url;                               // of the response
};

struct FetchRequest {
  std::string url;
  bool head_only = false;
  std::vector<std::string> headers;  // "Name: value"
  // Sees a redirect's target and the URLs requested so far; a text refuses it.
  std::function<std::optional<std::string>(std::string_view target, std::span<const std::string> chain)> redirect;
  // The final response's head; a text ends the request with that text.
  std::function<std::optional<std::string>(const ResponseHead&)> on_head;
  // Each piece of the body; a text ends the request with that text.
  std::function<std::optional<std::string>(std::string_view chunk)> on_chunk;
  // Read at every chunk and while waiting; set, the request ends at once.
  const std::atomic<bool>* cancel = nullptr;
};

// What ended a request that did not finish.
struct ClientError {
  std::string text;    // "<phrase> for url (<url>)"
  std::string detail;  // libcurl's own words, when it had any
};
struct CallerError {
  std::string text;  // from on_head or on_chunk
};
struct Cancelled {};

using FetchFailure = std::variant<ClientError, CallerError, Cancelled>;

// The text of a cancelled request, which callers tell apart from every other failure.
inline constexpr std::string_view kCancelledText = "cancelled";

// The failure's text: the client's, the caller's, or kCancelledText.
std::string failure_text(const FetchFailure& failure);

// Runs the request; the final head on success.
std::variant<ResponseHead, FetchFailure> http_fetch(CURL* handle, const FetchRequest& request);

}  // namespace tw::shell
