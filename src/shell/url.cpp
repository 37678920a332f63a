/*
 * Parses absolute URLs into Url records and splits form-encoded queries. parse_url trims and
 * strips the text. A one-shot Parser then walks it with a single cursor: first the scheme, then,
 * by kind of scheme, a file host, an authority, a path or an opaque path, and last the query and
 * fragment, filling one Url as it goes. The helpers above the Parser do percent-encoding and
 * decoding, host checks and dot-segment tests. parse_form_query reuses the decoding on an already
 * split query.
 */
#include "shell/url.h"

#include <arpa/inet.h>
#include <glib.h>

#include <algorithm>
#include <array>
#include <memory>

namespace tw::shell {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Setting bit 0x20 lower-cases an ASCII letter, so 'B' and 'b' both give 'b' - 'a' + 10 = 11;
// callers check is_hex first.
int hex_value(char c) { return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string lowered(std::string_view s) {
  std::string out(s);
  std::ranges::transform(out, out.begin(), lower);
  return out;
}

// The percent-encode sets, each a superset of the C0 control set.
enum class EncodeSet { c0_control, fragment, query, special_query, path, userinfo };

// Every byte below 0x20 or above 0x7E is in every set, so each UTF-8 byte of a non-ASCII character
// is escaped, e.g. é as %C3%A9; the switch only adds printable characters per set.
bool in_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  const auto any_of = [c](std::string_view chars) { return chars.find(char(c)) != std::string_view::npos; };
  switch (set) {
    case EncodeSet::c0_control: return false;
    case EncodeSet::fragment: return any_of(" \"<>`");
    case EncodeSet::query: return any_of(" \"#<>");
    case EncodeSet::special_query: return any_of(" \"#<>'");
    case EncodeSet::path: return any_of(" \"#<>?^`{}");
    case EncodeSet::userinfo: return any_of(" \"#<>?^`{}/:;=@[\\]|");
  }
  return false;
}

// Appends c unchanged or as an upper-case escape: a space, 0x20, gives '%', kHex[2] and kHex[0],
// i.e. "%20".
void percent_encode(char c, EncodeSet set, std::string& out) {
  auto b = static_cast<unsigned char>(c);
  if (!in_set(b, set)) {
    out += c;
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[b >> 4];
  out += kHex[b & 15];
}

std::string percent_encoded(std::string_view s, EncodeSet set) {
  std::string out;
  for (char c : s) percent_encode(c, set, out);
  return out;
}

// Turns a % followed by two hex digits into that byte and keeps any other % as it is; the result
// may hold bytes that are not UTF-8.
std::string percent_decoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && is_hex(s[i + 1]) && is_hex(s[i + 2])) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// g_utf8_make_valid replaces each invalid sequence with U+FFFD; the buffer it allocates is
// released by g_free through the unique_ptr.
std::string valid_utf8(std::string_view bytes) {
  std::unique_ptr<gchar, decltype(&g_free)> valid(
      g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size())), &g_free);
  return valid ? std::string(valid.get()) : std::string();
}

bool is_special(std::string_view scheme) {
  return scheme == "ftp" || scheme == "file" || scheme == "http" || scheme == "https" || scheme == "ws" ||
         scheme == "wss";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_forbidden_host_char(char c) {
  return c == '\0' || c == '\t' || c == '\n' || c == '\r' ||
         std::string_view(" #/:<>?@[\\]^|").find(c) != std::string_view::npos;
}

bool is_forbidden_domain_char(char c) {
  auto b = static_cast<unsigned char>(c);
  return is_forbidden_host_char(c) || b <= 0x1F || c == '%' || b == 0x7F;
}

// inet_pton checks the text and inet_ntop writes it back in canonical form, so [0:0:0:0:0:0:0:1]
// becomes [::1]; the brackets are put back.
std::optional<std::string> parse_ipv6(std::string_view inside) {
  std::string text(inside);
  in6_addr address{};
  if (inet_pton(AF_INET6, text.c_str(), &address) != 1) return std::nullopt;
  char buffer[INET6_ADDRSTRLEN];
  if (inet_ntop(AF_INET6, &address, buffer, sizeof buffer) == nullptr) return std::nullopt;
  return "[" + std::string(buffer) + "]";
}

// There are three cases. Bracketed IPv6 is handled first. Opaque hosts of non-special schemes have
// forbidden characters rejected and controls and non-ASCII escaped. Domains of special schemes are
// percent-decoded, made valid UTF-8 and ASCII-lower-cased before the stricter domain check, so an
// escaped forbidden character such as %2F is still rejected.
std::optional<std::string> parse_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (!special) {
    if (std::ranges::any_of(input, is_forbidden_host_char)) return std::nullopt;
    return percent_encoded(input, EncodeSet::c0_control);
  }
  std::string domain = lowered(valid_utf8(percent_decoded(input)));
  if (domain.empty() || std::ranges::any_of(domain, is_forbidden_domain_char)) return std::nullopt;
  return domain;
}

// Dot segments are tested after path encoding, which leaves % alone, so %2E in either case counts
// as a dot.
bool is_single_dot(std::string_view s) { return s == "." || lowered(s) == "%2e"; }
bool is_double_dot(std::string_view s) {
  std::string l = lowered(s);
  return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

// One-shot parser: run is called once per instance and moves url_ out.
class Parser {
 public:
  explicit Parser(std::string input) : s_(std::move(input)) {}

  // special_ must be set before any slash test, because at_slash counts a backslash only for
  // special schemes. Special non-file schemes skip any run of slashes, so http:example.com and
  // http:\\example.com both reach the authority. Other schemes need "//" for an authority; a
  // single "/" gives a path and anything else an opaque path with no host.
  std::optional<Url> run() {
    if (!parse_scheme()) return std::nullopt;
    special_ = is_special(url_.scheme);
    if (url_.scheme == "file") {
      if (!parse_file()) return std::nullopt;
    } else if (special_) {
      while (at_slash()) ++i_;
      if (!parse_authority()) return std::nullopt;
      parse_path_start();
    } else if (i_ < s_.size() && s_[i_] == '/') {
      ++i_;
      if (i_ < s_.size() && s_[i_] == '/') {
        ++i_;
        if (!parse_authority()) return std::nullopt;
        parse_path_start();
      } else {
        parse_path();
      }
    } else {
      parse_opaque_path();
    }
    parse_query_and_fragment();
    return std::move(url_);
  }

 private:
  bool at_end() const { return i_ >= s_.size(); }
  bool at_slash() const { return !at_end() && (s_[i_] == '/' || (special_ && s_[i_] == '\\')); }
  bool at_path_end() const { return at_end() || s_[i_] == '?' || s_[i_] == '#'; }

  // The scheme must start with a letter and end at a ':', or the text is not an absolute URL. For
  // Mailto:x the scheme is mailto and i_ becomes 7.
  bool parse_scheme() {
    if (at_end() || !is_alpha(s_[0])) return false;
    std::size_t end = 1;
    while (end < s_.size() &&
           (is_alpha(s_[end]) || is_digit(s_[end]) || s_[end] == '+' || s_[end] == '-' || s_[end] == '.')) {
      ++end;
    }
    if (end >= s_.size() || s_[end] != ':') return false;
    url_.scheme = lowered(std::string_view(s_).substr(0, end));
    i_ = end + 1;
    return true;
  }

  // Consumes the authority up to the first path, query or fragment delimiter. The last '@' splits
  // off the userinfo, so for a@b@h the username is a%40b; the password follows the first colon in
  // the userinfo.
  bool parse_authority() {
    std::size_t end = i_;
    while (end < s_.size() && s_[end] != '/' && s_[end] != '?' && s_[end] != '#' &&
           !(special_ && s_[end] == '\\')) {
      ++end;
    }
    std::string_view authority = std::string_view(s_).substr(i_, end - i_);
    i_ = end;
    std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
      std::string_view userinfo = authority.substr(0, at);
      std::size_t colon = userinfo.find(':');
      url_.username = percent_encoded(userinfo.substr(0, colon), EncodeSet::userinfo);
      if (colon != std::string_view::npos) {
        url_.password = percent_encoded(userinfo.substr(colon + 1), EncodeSet::userinfo);
      }
      authority.remove_prefix(at + 1);
      if (authority.empty()) return false;
    }
    // The port follows the first colon outside brackets.
    std::size_t colon = std::string_view::npos;
    bool in_brackets = false;
    for (std::size_t k = 0; k < authority.size(); ++k) {
      if (authority[k] == '[') in_brackets = true;
      if (authority[k] == ']') in_brackets = false;
      if (authority[k] == ':' && !in_brackets) {
        colon = k;
        break;
      }
    }
    std::string_view host = authority.substr(0, colon);
    if (host.empty() && (special_ || colon != std::string_view::npos)) return false;
    auto parsed = parse_host(host, special_);
    if (!parsed) return false;
    url_.host = std::move(*parsed);
    if (colon != std::string_view::npos) {
      std::string_view port = authority.substr(colon + 1);
      // Digits only, checked as they accumulate so a long port cannot overflow: 65536 fails, while
      // an empty port after the colon leaves port absent.
      if (!std::ranges::all_of(port, is_digit)) return false;
      if (!port.empty()) {
        std::uint32_t value = 0;
        for (char c : port) {
          value = value * 10 + std::uint32_t(c - '0');
          if (value > 65535) return false;
        }
        if (default_port(url_.scheme) != value) url_.port = static_cast<std::uint16_t>(value);
      }
    }
    return true;
  }

  // With "//", the text up to the next separator is the host, and localhost or an empty host both
  // give "". Without it the host is "" and the rest is the path. Backslashes count as slashes,
  // since file is special.
  bool parse_file() {
    if (at_slash()) {
      ++i_;
      if (at_slash()) {
        ++i_;
        std::size_t end = i_;
        while (end < s_.size() && s_[end] != '/' && s_[end] != '\\' && s_[end] != '?' && s_[end] != '#')
          ++end;
        std::string_view host = std::string_view(s_).substr(i_, end - i_);
        i_ = end;
        if (host.empty()) {
          url_.host = "";
        } else {
          auto parsed = parse_host(host, true);
          if (!parsed) return false;
          url_.host = *parsed == "localhost" ? "" : std::move(*parsed);
        }
        if (at_slash()) ++i_;
      } else {
        url_.host = "";
      }
    } else {
      url_.host = "";
    }
    parse_path();
    if (url_.path.empty()) url_.path = "/";
    return true;
  }

  // After the authority: special URLs always have a path; others only when one follows.
  void parse_path_start() {
    if (special_) {
      if (at_slash()) ++i_;
      parse_path();
      return;
    }
    if (at_path_end()) return;
    if (s_[i_] == '/') ++i_;
    parse_path();
  }

  // Segments up to "?" or "#", with "." and ".." segments applied.
  void parse_path() {
    // Each pass reads one segment. ".." drops the previous segment, and a final "." or ".." leaves
    // an empty segment so the path keeps its trailing slash: /a/b/../c gives /a/c and /a/.. gives
    // /.
    std::vector<std::string> segments;
    for (;;) {
      std::string buffer;
      while (!at_path_end() && !at_slash()) percent_encode(s_[i_++], EncodeSet::path, buffer);
      const bool slash = at_slash();
      if (is_double_dot(buffer)) {
        if (!segments.empty()) segments.pop_back();
        if (!slash) segments.emplace_back();
      } else if (is_single_dot(buffer)) {
        if (!slash) segments.emplace_back();
      } else {
        segments.push_back(std::move(buffer));
      }
      if (!slash) break;
      ++i_;
    }
    // The last pass always adds a segment, so the path parse_path writes is never empty.
    for (const auto& segment : segments) url_.path += "/" + segment;
  }

  // Opaque paths escape only bytes outside 0x20 to 0x7E; spaces and all other printable ASCII
  // stay.
  void parse_opaque_path() {
    while (!at_path_end()) percent_encode(s_[i_++], EncodeSet::c0_control, url_.path);
  }

  // A '?' makes query present even when nothing follows it, so x:p? has an empty query and x:p has
  // none. Special schemes also escape the apostrophe in queries; the fragment runs to the end of
  // the text, any further '#' included.
  void parse_query_and_fragment() {
    if (!at_end() && s_[i_] == '?') {
      ++i_;
      url_.query.emplace();
      const EncodeSet set = special_ ? EncodeSet::special_query : EncodeSet::query;
      while (!at_end() && s_[i_] != '#') percent_encode(s_[i_++], set, *url_.query);
    }
    if (!at_end() && s_[i_] == '#') {
      ++i_;
      url_.fragment.emplace();
      while (!at_end()) percent_encode(s_[i_++], EncodeSet::fragment, *url_.fragment);
    }
  }

  // s_ is the cleaned input, i_ the one cursor every parse step advances, and url_ the result
  // filled in along the way.
  std::string s_;
  std::size_t i_ = 0;
  bool special_ = false;
  Url url_;
};

}  // namespace

std::optional<Url> parse_url(std::string_view text) {
  // Leading and trailing C0 controls and spaces go; tabs and newlines go everywhere.
  auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
  std::string input;
  input.reserve(text.size());
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') input += c;
  }
  return Parser(std::move(input)).run();
}

// Splits on '&' and skips empty pieces, so a=1&&b gives two pairs; a piece without '=' has an
// empty value. '+' becomes a space before percent-decoding, so %2B still decodes to '+'.
std::vector<std::pair<std::string, std::string>> parse_form_query(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  auto decode = [](std::string_view part) {
    std::string plus_as_space(part);
    std::ranges::replace(plus_as_space, '+', ' ');
    return valid_utf8(percent_decoded(plus_as_space));
  };
  std::size_t start = 0;
  // The loop stops once the piece reaching the end is handled, since start then passes
  // query.size(); an empty query yields no pairs.
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    std::string_view sequence = query.substr(start, end - start);
    if (!sequence.empty()) {
      std::size_t eq = sequence.find('=');
      std::string_view name = sequence.substr(0, eq);
      std::string_view value = eq == std::string_view::npos ? std::string_view() : sequence.substr(eq + 1);
      pairs.emplace_back(decode(name), decode(value));
    }
    start = end + 1;
  }
  return pairs;
}

// Returns the argument as given, not the parsed form; url->scheme is lower case, so only
// lower-case entries in schemes can match.
std::optional<std::string> single_url_argument(std::span<const std::string> args_with_program,
                                               std::span<const std::string> schemes) {
  if (args_with_program.size() != 2) return std::nullopt;
  const std::string& argument = args_with_program[1];
  auto url = parse_url(argument);
  if (!url || std::ranges::find(schemes, url->scheme) == schemes.end()) return std::nullopt;
  return argument;
}

}  // namespace tw::shell
