// Serves the embedded web files to the web views under the app's own scheme
// ("twapp://localhost/…"), with the content security policy on every HTML answer.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

namespace tw {
struct AppContext;
}

namespace tw::shell {

struct SchemeAnswer {
  int status = 200;
  std::string content_type;
  std::string body;
  std::optional<std::string> csp;  // set on HTML answers
};

// What the handler answers for one request URI; pure, so tests can call it.
SchemeAnswer answer_request(const AppContext& context, std::string_view uri);

// The content type served for a key, by its extension.
std::string content_type_for(std::string_view key);

void register_app_scheme(WebKitWebContext* web_context, const AppContext& context);

// True for pages of the program's own origin: "twapp://localhost" (or the bridge host
// "http(s)://twapp.localhost"), with no user, password or port.
bool is_app_origin(std::string_view url);

// "twapp://localhost/index.html" for the page "index.html".
std::string page_url(std::string_view page);

}  // namespace tw::shell
