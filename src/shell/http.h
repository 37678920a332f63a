// What every HTTP client of the program shares on top of libcurl: one global start, owned
// handles, the standard reason phrases, and (in test builds only) the loopback seams.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>

namespace tw::shell {

// libcurl's process-wide start, done once before the first handle.
void init_http();

struct CurlEasyDelete {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDelete>;

struct CurlListDelete {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListDelete>;

// The standard reason phrase of a status code, or empty when it has none.
std::string_view reason_phrase(long status);

// "404 Not Found"; "<unknown status code>" in place of a phrase the code does not have.
std::string status_text(long status);

// A new easy handle with the settings every client of the program uses. Test builds also
// apply TIDEWARDEN_TEST_HTTPS_CA (the only roots trusted) and TIDEWARDEN_TEST_HTTPS_CONNECT
// ("host:443:127.0.0.1:port,…", where to connect for those names); `connect_to` keeps the
// latter's list alive as long as the handle. Empty on failure.
CurlEasy new_curl_handle(CurlList& connect_to);

}  // namespace tw::shell
