// Absolute URLs as the WHATWG URL standard parses them: what deep links and the
// second-start hand-over need to know of a link.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw::shell {

struct Url {
  std::string scheme;                   // lower case, without ":"
  std::string username;                 // percent-encoded; empty when none
  std::string password;                 // percent-encoded; empty when none
  std::optional<std::string> host;      // absent for "scheme:opaque" links; may be empty
  std::optional<std::uint16_t> port;    // absent when none or the scheme's default
  std::string path;                     // serialised: "", "/" or "/a/b" (or the opaque path)
  std::optional<std::string> query;     // percent-encoded, without "?"
  std::optional<std::string> fragment;  // percent-encoded, without "#"
};

// Parses an absolute URL; nothing when the text is not one. For the special schemes (http,
// https, ws, wss, ftp, file) hosts are checked for forbidden characters and lower-cased,
// without international domain name mapping or IPv4 number forms.
std::optional<Url> parse_url(std::string_view text);

// The name/value pairs of a query in the form encoding of HTML forms: "+" is a space,
// percent escapes are decoded, bytes that are not UTF-8 become U+FFFD.
std::vector<std::pair<std::string, std::string>> parse_form_query(std::string_view query);

// The one URL a start's command line carries: exactly the program path and one argument
// that parses as a URL of one of `schemes`.
std::optional<std::string> single_url_argument(std::span<const std::string> args_with_program,
                                               std::span<const std::string> schemes);

}  // namespace tw::shell
