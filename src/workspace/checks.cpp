/*
 * Validates settings and overrides values before they are stored, and answers the first failure's
 * message or nothing. check_settings tests each setting against a fixed set of accepted values.
 * check_overrides first caps the total number of entries. It then checks each list's entries with
 * parse_store_app_key, is_record_id and an id length rule, stopping at the first bad entry.
 */
#include "workspace/checks.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/ids.h"
#include "workspace/store_app_key.h"
#include "core/str_cat.h"

namespace tw {
namespace {

// A linear search, since the accepted arrays hold at most six values.
template <class T, std::size_t N>
bool one_of(const T& value, const std::array<T, N>& accepted) {
  return std::find(accepted.begin(), accepted.end(), value) != accepted.end();
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Project and studio ids are checked by length only: whether they name something is not
// this command's business.
bool is_id_length(std::string_view text) { return !text.empty() && text.size() <= 64; }

std::optional<std::string> check_pair(const Pair& pair) {
  // Each side is parsed first, so a malformed key reports the parser's own message before the
  // platform check runs.
  const auto ios = parse_store_app_key(pair.ios);
  if (!ios) return ios.error();
  const auto android = parse_store_app_key(pair.android);
  if (!android) return android.error();
  // Both keys may parse and still be swapped or of one platform; an Android key on the ios side is
  // refused here.
  if (ios->platform != StorePlatform::ios || android->platform != StorePlatform::android) {
    return "pair: an iOS key and an Android key";
  }
  return std::nullopt;
}

std::optional<std::string> check_link(const Link& link) {
  if (auto key = parse_store_app_key(link.key); !key) return key.error();
  if (!is_id_length(link.project)) return "link: project id";
  return std::nullopt;
}

std::optional<std::string> check_app_studio(const AppStudio& entry) {
  constexpr std::string_view kProject = "project:";
  // A key of "project:" plus an id gives a project's studio, and any other key must be a store app
  // key. "project:" alone fails as an empty id.
  if (std::string_view(entry.key).starts_with(kProject)) {
    if (!is_id_length(std::string_view(entry.key).substr(kProject.size()))) return "app studio: project id";
  } else if (auto key = parse_store_app_key(entry.key); !key) {
    return key.error();
  }
  if (!is_id_length(entry.studio)) return "app studio: studio id";
  return std::nullopt;
}

// Entries take the form prefix:rest with the prefix account, project or app. The split is at the
// first colon, so an app key may itself hold colons. An entry with no colon, or with any other
// prefix, is refused.
bool is_ignored_entry(std::string_view entry) {
  const auto colon = entry.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view prefix = entry.substr(0, colon);
  const std::string_view rest = entry.substr(colon + 1);
  if (prefix == "account") return is_record_id(rest);
  if (prefix == "project") return is_id_length(rest);
  if (prefix == "app") return parse_store_app_key(rest).has_value();
  return false;
}

}  // namespace

bool is_valid_hhmm(std::string_view text) {
  // Byte checks only: "9:30" fails on length, and "24:00" passes the digit checks but fails the
  // range.
  if (text.size() != 5 || text[2] != ':') return false;
  for (std::size_t at : {0, 1, 3, 4}) {
    if (!is_digit(text[at])) return false;
  }
  const int hours = (text[0] - '0') * 10 + (text[1] - '0');
  const int minutes = (text[3] - '0') * 10 + (text[4] - '0');
  return hours <= 23 && minutes <= 59;
}

std::optional<std::string> check_settings(const Settings& settings) {
  static constexpr std::array<std::uint32_t, 6> kAutoMinutes = {0, 15, 30, 60, 180, 720};
  static constexpr std::array<std::uint32_t, 5> kEveryMinutes = {0, 5, 15, 30, 60};
  static constexpr std::array<std::uint32_t, 5> kKeepDays = {0, 7, 30, 90, 365};
  static const std::array<std::string, 3> kChannels = {"stable", "dev", "beta"};

  if (!one_of(settings.refresh.auto_minutes, kAutoMinutes)) {
    return "refresh: 0 (off), 15, 30, 60, 180 or 720 minutes";
  }
  if (!one_of(settings.refresh.every_minutes, kEveryMinutes)) {
    return "background reading: 0 (only on start), 5, 15, 30 or 60 minutes";
  }
  // parallel must lie between 1 and 8 inclusive; 0 and 9 are refused.
  if (settings.refresh.parallel < 1 || settings.refresh.parallel > 8) return "parallel reads: 1 to 8";
  if (!one_of(settings.cache.keep_days, kKeepDays)) {
    return "keep saved reads: 0 (always), 7, 30, 90 or 365 days";
  }
  // Checked also while quiet hours are off: they are stored and may be switched on later.
  const QuietHours& quiet = settings.notify.quiet_hours;
  if (!is_valid_hhmm(quiet.from) || !is_valid_hhmm(quiet.to)) {
    return "quiet hours: times as HH:MM (00:00 to 23:59)";
  }
  // "beta" is accepted although the Settings screen offers only the two that the text names.
  if (!one_of(settings.channel, kChannels)) return "channel: stable or dev";
  return std::nullopt;
}

std::optional<std::string> check_overrides(const Overrides& overrides) {
  const std::size_t entries = overrides.pairs.size() + overrides.unpairs.size() + overrides.links.size() +
                              overrides.app_studio.size() + overrides.ignored.size();
  // Counted across all five lists before any entry is checked, so more than kMaxOverrides entries
  // fail here however valid each one is.
  if (entries > kMaxOverrides) return "too many overrides";

  // pairs and unpairs share one entry shape and one check.
  for (const auto* list : {&overrides.pairs, &overrides.unpairs}) {
    for (const Pair& pair : *list) {
      if (auto failure = check_pair(pair)) return failure;
    }
  }
  for (const Link& link : overrides.links) {
    if (auto failure = check_link(link)) return failure;
  }
  for (const AppStudio& entry : overrides.app_studio) {
    if (auto failure = check_app_studio(entry)) return failure;
  }
  for (const std::string& entry : overrides.ignored) {
    // The message quotes the entry, e.g. "ignored: bad entry 'team:x'".
    if (!is_ignored_entry(entry)) return str_cat("ignored: bad entry '", entry, "'");
  }
  return std::nullopt;
}

}  // namespace tw
