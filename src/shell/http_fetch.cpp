/*
 * Performs one HTTP request on a caller's libcurl handle, stopping each transfer at a redirect's
 * head and starting a new one on the resolved target once the caller's policy allows it. Three
 * libcurl callbacks share a per-transfer Exchange: on_header collects status, Location and
 * Content-Length and decides at the blank line between redirecting, calling on_head or going on;
 * on_body streams chunks; on_progress polls the cancel flag. http_fetch then reads the Exchange in
 * a fixed order: cancellation, caller error, redirect, libcurl's code.
 */
#include "shell/http_fetch.h"

#include <cctype>
#include <charconv>

namespace tw::shell {

namespace {

struct UrlHandleDelete {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// `location` resolved against `base`, as the URL standard reads a relative reference.
std::optional<std::string> resolve(const std::string& base, const std::string& location) {
  std::unique_ptr<CURLU, UrlHandleDelete> u(curl_url());
  if (!u) return std::nullopt;
  if (curl_url_set(u.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return std::nullopt;
  if (curl_url_set(u.get(), CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  char* text = nullptr;
  if (curl_url_get(u.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

// Matches only when the name is followed directly by a colon, comparing case-insensitively against
// a lowercase name: "Content-Length: 12" matches "content-length", "Location : x" does not.
bool header_is(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return false;
  return true;
}

// Skips the name and its colon, then trims leading blanks and the trailing line end and blanks:
// "Location:  /a\r\n" with 8 gives "/a".
std::string_view header_value(std::string_view line, std::size_t name_size) {
  std::string_view v = line.substr(name_size + 1);
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == '\r' || v.back() == '\n' || v.back() == ' ' || v.back() == '\t'))
    v.remove_suffix(1);
  return v;
}

// One response of the chain.
struct Exchange {
  // A fresh Exchange is made for every transfer of the loop, so nothing of a redirect's response
  // carries over.
  const FetchRequest* request = nullptr;
  std::string url;
  long status = 0;
  std::string location;
  std::optional<std::uint64_t> length;
  bool head_seen = false;
  bool redirect = false;
  bool cancelled = false;
  std::optional<std::string> caller_error;

  bool cancel_set() const { return request->cancel && request->cancel->load(); }
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  std::string_view line(data, size * count);
  const size_t all = size * count;
  // libcurl passes the status line and each header line separately, the blank line included;
  // returning anything but all aborts the transfer.
  if (line.starts_with("HTTP/")) {
    // A new response (after an interim 1xx one): start over.
    x.location.clear();
    x.length.reset();
    auto space = line.find(' ');
    long status = 0;
    if (space != std::string_view::npos) {
      // The three characters after the first space: "HTTP/1.1 404 Not Found" gives 404; an
      // unparsable line leaves status 0.
      auto digits = line.substr(space + 1, 3);
      std::from_chars(digits.data(), digits.data() + digits.size(), status);
    }
    x.status = status;
    return all;
  }
  if (line == "\r\n" || line == "\n") {
    // An interim 1xx head ends here unreported; the next status line starts the real one.
    if (x.status >= 100 && x.status < 200) return all;
    x.head_seen = true;
    if (x.status >= 300 && x.status < 400 && !x.location.empty()) {
      x.redirect = true;
      // Returning 0 aborts before any body arrives; http_fetch checks redirect before libcurl's
      // resulting error code.
      return 0;
    }
    if (x.request->on_head) {
      if (auto stop = x.request->on_head(ResponseHead{x.status, x.length, x.url})) {
        x.caller_error = std::move(*stop);
        return 0;
      }
    }
    return all;
  }
  if (header_is(line, "location")) {
    x.location = std::string(header_value(line, 8));
  } else if (header_is(line, "content-length")) {
    std::string_view v = header_value(line, 14);
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    // Only a non-empty, fully decimal value counts: "12abc" clears the length. A later
    // Content-Length replaces an earlier one.
    if (ec == std::errc() && end == v.data() + v.size() && !v.empty()) x.length = n;
    else x.length.reset();
  }
  return all;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  if (x.cancel_set()) {
    x.cancelled = true;
    return CURL_WRITEFUNC_ERROR;
  }
  if (x.request->on_chunk) {
    if (auto stop = x.request->on_chunk(std::string_view(data, size * count))) {
      x.caller_error = std::move(*stop);
      return CURL_WRITEFUNC_ERROR;
    }
  }
  return size * count;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& x = *static_cast<Exchange*>(user);
  if (x.cancel_set()) {
    x.cancelled = true;
    // A nonzero return aborts the transfer, so cancellation is noticed even while no bytes arrive.
    return 1;
  }
  return 0;
}

ClientError client_error(std::string_view phrase, const std::string& url) {
  return ClientError{std::string(phrase) + " for url (" + url + ")"};
}

}  // namespace

std::string failure_text(const FetchFailure& failure) {
  if (auto* e = std::get_if<ClientError>(&failure)) return e->text;
  if (auto* e = std::get_if<CallerError>(&failure)) return e->text;
  return std::string(kCancelledText);
}

std::variant<ResponseHead, FetchFailure> http_fetch(CURL* h, const FetchRequest& request) {
  // Every URL requested, the first one included; the policy sees it before each new target is
  // appended.
  std::vector<std::string> chain{request.url};
  curl_slist* list = nullptr;
  for (const auto& header : request.headers) {
    curl_slist* grown = curl_slist_append(list, header.c_str());
    // curl_slist_append leaves the list unchanged on failure, so it is freed here.
    if (!grown) {
      curl_slist_free_all(list);
      return FetchFailure{client_error("builder error", request.url)};
    }
    list = grown;
  }
  CurlList headers(list);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_NOBODY, request.head_only ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);

  // Declared after headers, so it is destroyed first and clears the option before the list it
  // points at is freed, on every return.
  struct Unset {
    CURL* h;
    ~Unset() { curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr); }
  } unset{h};
  for (;;) {
    Exchange x;
    x.request = &request;
    x.url = chain.back();
    curl_easy_setopt(h, CURLOPT_URL, x.url.c_str());
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &x);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &x);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &x);
    CURLcode rc = curl_easy_perform(h);

    // A failed perform while the flag is set counts as cancelled even if no callback saw it.
    if (x.cancelled || (rc != CURLE_OK && x.cancel_set())) return FetchFailure{Cancelled{}};
    if (x.caller_error) return FetchFailure{CallerError{std::move(*x.caller_error)}};
    if (x.redirect) {
      auto target = resolve(x.url, x.location);
      if (!target) return FetchFailure{client_error("error following redirect", x.url)};
      if (request.redirect) {
        if (auto refused = request.redirect(*target, chain))
          return FetchFailure{client_error("error following redirect", x.url)};
      }
      chain.push_back(std::move(*target));
      continue;
    }
    // An accepted redirect target with a scheme libcurl cannot fetch ends here as a builder error.
    if (rc != CURLE_OK) {
      if (rc == CURLE_URL_MALFORMAT || rc == CURLE_UNSUPPORTED_PROTOCOL)
        return FetchFailure{client_error("builder error", x.url)};
      ClientError e = client_error(x.head_seen ? "request or response body error" : "error sending request", x.url);
      e.detail = curl_easy_strerror(rc);
      return FetchFailure{std::move(e)};
    }
    if (!x.head_seen) return FetchFailure{client_error("error sending request", x.url)};
    return ResponseHead{x.status, x.length, x.url};
  }
}

}  // namespace tw::shell
