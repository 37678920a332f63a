// One store app as text: "ios:<account id>:<app id>" or "android:<account id>:<package name>".
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace tw {

enum class StorePlatform { ios, android };

struct StoreAppKey {
  StorePlatform platform = StorePlatform::ios;
  std::string account_id;
  std::string app;  // the numeric app id (iOS) or the package name (Android)
  bool operator==(const StoreAppKey&) const = default;
};

// Splits at the first two ":"; on failure answers
// "store app key {key}: bad account id" or
// "store app key {key}: ios:<account>:<app id> or android:<account>:<package>".
std::expected<StoreAppKey, std::string> parse_store_app_key(std::string_view key);

// 1 to 20 ASCII digits.
bool is_ios_app_id(std::string_view text);

// At most 155 bytes; at least two "."-separated parts, each non-empty and made of ASCII
// letters, digits and "_"; the first character an ASCII letter.
bool is_android_package(std::string_view text);

}  // namespace tw
