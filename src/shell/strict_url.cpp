/*
 * Parses absolute URLs in fixed stages: a whole-text character check, then the scheme, the
 * authority with user information and port, the host, and finally path, query and fragment. It
 * returns nothing at the first feature a standards-following parser might read differently. Values
 * are normalised on the way in: lowercase scheme, lowercase host for special schemes, default port
 * dropped and empty password dropped. serialize then writes them back in that normal form without
 * escaping anything.
 */
#include "shell/strict_url.h"

#include <algorithm>
#include <charconv>

namespace tw::shell {

namespace {

bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp";
}

std::optional<int> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool digit(char c) {
  return c >= '0' && c <= '9';
}

// Characters a parser would percent-encode, or that change how the text is read.
bool refused_anywhere(unsigned char c) {
  // Bytes up to 0x20 cover the control characters and space, and bytes from 0x7F on cover DEL and
  // every non-ASCII byte. Every later stage therefore sees printable ASCII only.
  if (c <= 0x20 || c >= 0x7F) return true;
  switch (c) {
    case '\\': case '"': case '<': case '>': case '`': case '{': case '}': case '|': case '^': case '\'':
      return true;
    default:
      return false;
  }
}

// Decodes "%2e" or "%2E" to a dot before comparing, so ".%2E" counts as ".." exactly as a parser
// would read it.
bool is_dot_segment(std::string_view seg) {
  std::string s;
  for (std::size_t i = 0; i < seg.size(); ++i) {
    if (seg[i] == '%' && i + 2 < seg.size() && seg[i + 1] == '2' && lower(seg[i + 2]) == 'e') {
      s += '.';
      i += 2;
    } else {
      s += seg[i];
    }
  }
  return s == "." || s == "..";
}

}  // namespace

std::string StrictUrl::serialize() const {
  std::string out = scheme + "://";
  // User information is written whenever a username or password exists. Parsing never leaves an
  // empty password, so "u:@h" comes back as "u@h".
  if (!username.empty() || password) {
    out += username;
    if (password) out += ":" + *password;
    out += "@";
  }
  out += host;
  if (port) out += ":" + std::to_string(*port);
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::optional<StrictUrl> parse_strict_url(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (std::any_of(text.begin(), text.end(), [](char c) { return refused_anywhere(static_cast<unsigned char>(c)); }))
    return std::nullopt;

  // Scheme.
  auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !alpha(text[0])) return std::nullopt;
  StrictUrl url;
  for (char c : text.substr(0, colon)) {
    if (!alpha(c) && !digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    url.scheme += lower(c);
  }
  std::string_view rest = text.substr(colon + 1);
  // Only URLs with an authority are accepted: "mailto:a" has none and is refused.
  if (rest.substr(0, 2) != "//") return std::nullopt;
  rest.remove_prefix(2);

  // Authority.
  auto auth_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, auth_end);
  rest = auth_end == std::string_view::npos ? std::string_view{} : rest.substr(auth_end);
  // The last "@" splits off user information; a second "@" within it would be escaped by a parser,
  // so it is refused.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    std::string_view info = authority.substr(0, at);
    authority = authority.substr(at + 1);
    if (info.find('@') != std::string_view::npos) return std::nullopt;
    if (auto c = info.find(':'); c != std::string_view::npos) {
      url.username = std::string(info.substr(0, c));
      url.password = std::string(info.substr(c + 1));
      if (url.password->empty()) url.password.reset();
    } else {
      url.username = std::string(info);
    }
  }
  std::string_view host = authority;
  if (auto c = authority.find(':'); c != std::string_view::npos) {
    host = authority.substr(0, c);
    std::string_view port = authority.substr(c + 1);
    if (!port.empty()) {
      // The digit check comes first because from_chars alone would accept a sign, as in "-1". An
      // empty port, as in "h:", is allowed and gives no port.
      if (!std::all_of(port.begin(), port.end(), digit)) return std::nullopt;
      int value = 0;
      auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
      if (ec != std::errc() || ptr != port.data() + port.size() || value > 65535) return std::nullopt;
      if (value != default_port(url.scheme)) url.port = value;
    }
  }
  // Leading or trailing dots and empty labels such as "a..b" are refused rather than left to a
  // parser's own treatment.
  if (host.empty() || host.back() == '.' || host.front() == '.') return std::nullopt;
  if (host.find("..") != std::string_view::npos) return std::nullopt;
  for (char c : host) {
    // Percent signs, brackets (IP literals) and the like are read differently by parsers.
    if (!alpha(c) && !digit(c) && c != '-' && c != '.') return std::nullopt;
    url.host += is_special(url.scheme) ? lower(c) : c;
  }
  // Dotted numbers would become an IPv4 address: refuse rather than re-encode.
  if (is_special(url.scheme) && digit(url.host.back())) {
    auto last = url.host.rfind('.');
    std::string_view label = std::string_view(url.host).substr(last == std::string::npos ? 0 : last + 1);
    if (std::all_of(label.begin(), label.end(), digit)) return std::nullopt;
  }

  // Path, query, fragment.
  auto q = rest.find('?');
  auto h = rest.find('#');
  if (h != std::string_view::npos && (q == std::string_view::npos || h < q)) q = std::string_view::npos;
  std::string_view path = rest.substr(0, std::min(q, h));
  if (path.empty()) path = "/";
  // Segments start after the path's leading slash. The path always begins with "/", because the
  // authority ends only at "/", "?" or "#", and the other two leave the path empty, which becomes
  // "/".
  std::size_t start = 1;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (is_dot_segment(path.substr(start, end - start))) return std::nullopt;
    start = end + 1;
  }
  url.path = std::string(path);
  // A bare "?" keeps an empty query, so serialize writes the "?" back.
  if (q != std::string_view::npos) url.query = std::string(rest.substr(q + 1, h == std::string_view::npos ? h : h - q - 1));
  if (h != std::string_view::npos) {
    url.fragment = std::string(rest.substr(h + 1));
    // A second "#" would be escaped by a parser, so it is refused.
    if (url.fragment->find('#') != std::string::npos) return std::nullopt;
  }
  return url;
}

}  // namespace tw::shell
