// A conservative URL reader: it accepts only absolute "scheme://host/…" URLs that a
// standards-following parser would read exactly the same way, and refuses the rest
// (backslashes, control characters, white space, non-ASCII text, trailing dots, dot
// segments, percent-encoded hosts, characters a parser would escape).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tw::shell {

struct StrictUrl {
  std::string scheme;    // lower case
  std::string username;  // as written
  std::optional<std::string> password;
  std::string host;      // lower case for http/https/ws/wss/ftp; as written otherwise
  std::optional<int> port;  // absent also when it equals the scheme's default
  std::string path;      // "/" at least
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  // The URL as a standards-following parser writes it back.
  std::string serialize() const;
};

std::optional<StrictUrl> parse_strict_url(std::string_view text);

}  // namespace tw::shell
