/*
 * Parses version strings into numeric major, minor and patch plus pre-release identifiers, and
 * orders them by SemVer precedence. is_newer_release is the updater's comparator built on that
 * order. Parsing first trims Unicode white space, leading 'v's and build metadata, then splits the
 * core at dots. friendly_update_error maps raw updater failures to user text by keyword.
 */
#include "updates/version.h"

#include <charconv>

namespace tw {

namespace {

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// all_digits rejects the empty string and any non-digit; from_chars still fails past 2^64-1, so
// twenty nines gives nullopt.
std::optional<std::uint64_t> as_number(std::string_view s) {
  if (!all_digits(s)) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Unicode white space as UTF-8: the ASCII ones, U+0085, U+00A0, U+1680, U+2000-U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000. Answers its length at the front or back, or 0.
std::size_t space_at_front(std::string_view s) {
  if (s.empty()) return 0;
  unsigned char c = static_cast<unsigned char>(s[0]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (s.starts_with("\xC2\x85") || s.starts_with("\xC2\xA0")) return 2;
  if (s.starts_with("\xE1\x9A\x80") || s.starts_with("\xE2\x80\xA8") || s.starts_with("\xE2\x80\xA9") ||
      s.starts_with("\xE2\x80\xAF") || s.starts_with("\xE2\x81\x9F") || s.starts_with("\xE3\x80\x80"))
    return 3;
  // U+2000 to U+200A share the leading bytes E2 80 and differ only in the third byte, 80 to 8A.
  if (s.size() >= 3 && s.starts_with("\xE2\x80") && static_cast<unsigned char>(s[2]) >= 0x80 &&
      static_cast<unsigned char>(s[2]) <= 0x8A)
    return 3;
  return 0;
}

// Tries tails of 1, 2 and 3 bytes and accepts a tail only when the whole tail is one white-space
// character, so a trailing C2 A0 is removed as two bytes.
std::size_t space_at_back(std::string_view s) {
  for (std::size_t n : {std::size_t(1), std::size_t(2), std::size_t(3)}) {
    if (s.size() < n) break;
    std::string_view tail = s.substr(s.size() - n);
    if (space_at_front(tail) == n) return n;
  }
  return 0;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

// Consumes one part per call; the last part sets done so the next call answers end. "1.2" yields
// 1, then 2, then end; "1..2" yields bad for the empty middle part.
PartRead next_version_number(VersionParts& parts, std::uint64_t& out) {
  if (parts.done) return PartRead::end;
  auto dot = parts.rest.find('.');
  std::string_view part = parts.rest.substr(0, dot);
  if (dot == std::string_view::npos) {
    parts.done = true;
  } else {
    parts.rest.remove_prefix(dot + 1);
  }
  auto value = as_number(part);
  if (!value) return PartRead::bad;
  out = *value;
  return PartRead::number;
}

std::optional<VersionValue> parse_version(std::string_view text) {
  while (std::size_t n = space_at_front(text)) text.remove_prefix(n);
  while (std::size_t n = space_at_back(text)) text.remove_suffix(n);
  while (text.starts_with('v')) text.remove_prefix(1);
  // Build metadata after '+' is dropped and never affects the order.
  text = text.substr(0, text.find('+'));
  VersionValue v;
  std::string_view core = text;
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    core = text.substr(0, dash);
    std::string_view pre = text.substr(dash + 1);
    for (;;) {
      auto dot = pre.find('.');
      std::string_view id = pre.substr(0, dot);
      // An empty identifier, as in "1.0.0-" or "1.0.0-a..b", makes the whole version invalid.
      if (id.empty()) return std::nullopt;
      v.pre.emplace_back(id);
      if (dot == std::string_view::npos) break;
      pre.remove_prefix(dot + 1);
    }
  }
  VersionParts parts{core};
  std::uint64_t* slots[] = {&v.major, &v.minor, &v.patch};
  for (std::uint64_t* slot : slots) {
    if (next_version_number(parts, *slot) != PartRead::number) return std::nullopt;
  }
  std::uint64_t extra = 0;
  if (next_version_number(parts, extra) != PartRead::end) return std::nullopt;
  return v;
}

bool version_is_newer(std::string_view candidate, std::string_view reference) {
  auto a = parse_version(candidate);
  auto b = parse_version(reference);
  if (!a || !b) return false;
  if (a->major != b->major) return a->major > b->major;
  if (a->minor != b->minor) return a->minor > b->minor;
  if (a->patch != b->patch) return a->patch > b->patch;
  // A release outranks its own pre-releases: 1.0.0 is newer than 1.0.0-rc.1, and of two equal
  // plain versions neither is newer.
  if (a->pre.empty() || b->pre.empty()) return a->pre.empty() && !b->pre.empty();
  const std::size_t n = std::min(a->pre.size(), b->pre.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& x = a->pre[i];
    const std::string& y = b->pre[i];
    auto nx = as_number(x);
    auto ny = as_number(y);
    if (nx && ny) {
      if (*nx != *ny) return *nx > *ny;
      continue;
    }
    if (nx || ny) return !nx;  // a number is lower than any other identifier
    if (x != y) return x > y;  // byte order; a prefix is lower
  }
  // With all shared identifiers equal, the longer list wins: 1.0.0-alpha.1 is newer than
  // 1.0.0-alpha.
  return a->pre.size() > b->pre.size();
}

bool is_newer_release(std::string_view running, std::string_view offered) {
  // The argument order flips here: the offered version is the candidate and the running one is the
  // reference.
  return version_is_newer(offered, running);
}

std::string friendly_update_error(std::string_view text, std::string_view update_host) {
  const std::string low = lower(text);
  // Matched case-insensitively and in this order, so a text that mentions both a signature and 404
  // reports the signature.
  if (low.find("signature") != std::string::npos)
    return "the update's signature does not match this app's key: not installed";
  if (low.find("404") != std::string::npos || low.find("not found") != std::string::npos)
    return "no update information on " + std::string(update_host) + " yet";
  if (low.find("platform") != std::string::npos) return "no update for this system in the latest release yet";
  return "update check failed: " + std::string(text);
}

}  // namespace tw
