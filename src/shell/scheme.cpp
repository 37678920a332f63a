/*
 * Serves the embedded web files under the app scheme. After register_app_scheme installs
 * handle_request, WebKit calls it for each request. It hands the URI to answer_request, which maps
 * the path to an embedded key and picks a content type by extension. For HTML keys only,
 * answer_request adds the content security policy built from that page's hashes. The answer is
 * then copied into a WebKit response with matching headers. The origin and page URL helpers build
 * and check the same "localhost" form the handler expects.
 */
#include "shell/scheme.h"

#include "app/context.h"
#include "app/embedded_files.h"
#include "shell/url.h"

#include <libsoup/soup.h>

namespace tw::shell {

namespace {

// Plain case-sensitive suffix test, so "PAGE.HTML" does not count as ".html".
bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

SchemeAnswer not_found() {
  return {404, "text/plain; charset=utf-8", "not found", std::nullopt};
}

}  // namespace

// Only these six lowercase extensions get a specific type; anything else, including a key with no
// extension, is served as application/octet-stream.
std::string content_type_for(std::string_view key) {
  if (ends_with(key, ".html")) return "text/html; charset=utf-8";
  if (ends_with(key, ".js")) return "text/javascript; charset=utf-8";
  if (ends_with(key, ".css")) return "text/css; charset=utf-8";
  if (ends_with(key, ".png")) return "image/png";
  if (ends_with(key, ".svg")) return "image/svg+xml";
  if (ends_with(key, ".json")) return "application/json";
  return "application/octet-stream";
}

// Checks only the origin parts of the parsed URL; path, query and fragment are ignored. Any user,
// password or explicit port refuses the URL.
bool is_app_origin(std::string_view text) {
  auto url = parse_url(text);
  if (!url || !url->username.empty() || !url->password.empty() || url->port || !url->host) return false;
  if (url->scheme == kAppScheme) return *url->host == "localhost";
  if (url->scheme == "http" || url->scheme == "https") return *url->host == std::string(kAppScheme) + ".localhost";
  return false;
}

std::string page_url(std::string_view page) {
  return std::string(kAppScheme) + "://localhost/" + std::string(page);
}

SchemeAnswer answer_request(const AppContext& context, std::string_view uri) {
  // Only "twapp://localhost/<path>" is ours; query and fragment never name a file.
  const std::string prefix = std::string(kAppScheme) + "://localhost/";
  if (uri.substr(0, prefix.size()) != prefix) return not_found();
  // Keeps the prefix's final slash, so the key always starts with "/". For example
  // ".../app.js?v=2#top" becomes "/app.js" after the next cut, and a bare ".../" or ".../?x"
  // becomes "/index.html".
  std::string_view path = uri.substr(prefix.size() - 1);
  if (auto cut = path.find_first_of("?#"); cut != std::string_view::npos) path = path.substr(0, cut);
  std::string key = path == "/" ? std::string("/index.html") : std::string(path);

  auto bytes = embedded::get(key);
  if (!bytes) return not_found();
  SchemeAnswer answer{200, content_type_for(key), std::move(*bytes), std::nullopt};
  // Only keys ending in ".html" carry a policy, built from the hashes recorded for that page.
  if (ends_with(key, ".html")) answer.csp = csp_header(context, embedded::hashes_for_page(key));
  return answer;
}

namespace {

void handle_request(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto* context = static_cast<const AppContext*>(user_data);
  SchemeAnswer answer = answer_request(*context, webkit_uri_scheme_request_get_uri(request));

  // The body moves to the heap so the GBytes can point at it without a copy. The free function
  // deletes the string once the last reference to the bytes is dropped, which may be after this
  // handler returns while WebKit still reads the stream.
  auto* body = new std::string(std::move(answer.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  // answer_request produces only 200 and 404, so any status other than 200 gets the text "Not
  // Found".
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status),
                                        answer.status == 200 ? "OK" : "Not Found");
  webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
  if (answer.csp) soup_message_headers_append(headers, "Content-Security-Policy", answer.csp->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // These three unrefs drop only this handler's own references, taken by the calls above.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void register_app_scheme(WebKitWebContext* web_context, const AppContext& context) {
  webkit_web_context_register_uri_scheme(web_context, kAppScheme, handle_request,
                                         const_cast<AppContext*>(&context), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  // The scheme is registered as secure and CORS-enabled so its pages count as a secure origin and
  // can take part in cross-origin requests.
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
}

}  // namespace tw::shell
