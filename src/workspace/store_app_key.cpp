#include "workspace/store_app_key.h"

#include "core/ids.h"
#include "core/str_cat.h"

namespace tw {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The part before the next ":" (all that is left when there is none); `rest` moves past it.
std::string_view take_part(std::string_view& rest) {
  const auto colon = rest.find(':');
  const std::string_view part = rest.substr(0, colon);
  rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
  return part;
}

}  // namespace

bool is_ios_app_id(std::string_view text) {
  if (text.empty() || text.size() > 20) return false;
  for (char c : text) {
    if (!is_ascii_digit(c)) return false;
  }
  return true;
}

bool is_android_package(std::string_view text) {
  if (text.size() > 155 || text.empty() || !is_ascii_letter(text.front())) return false;
  std::size_t parts = 1;
  bool part_empty = true;
  for (char c : text) {
    if (c == '.') {
      if (part_empty) return false;
      ++parts;
      part_empty = true;
    } else if (is_ascii_letter(c) || is_ascii_digit(c) || c == '_') {
      part_empty = false;
    } else {
      return false;
    }
  }
  return parts >= 2 && !part_empty;
}

std::expected<StoreAppKey, std::string> parse_store_app_key(std::string_view key) {
  std::string_view rest = key;
  const std::string_view platform = take_part(rest);
  const std::string_view account = take_part(rest);
  const std::string_view app = rest;  // everything after the second ":"

  if (!is_record_id(account)) return std::unexpected(str_cat("store app key ", key, ": bad account id"));
  if (platform == "ios" && is_ios_app_id(app)) {
    return StoreAppKey{StorePlatform::ios, std::string(account), std::string(app)};
  }
  if (platform == "android" && is_android_package(app)) {
    return StoreAppKey{StorePlatform::android, std::string(account), std::string(app)};
  }
  return std::unexpected(
      str_cat("store app key ", key, ": ios:<account>:<app id> or android:<account>:<package>"));
}

}  // namespace tw
