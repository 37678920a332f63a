// The version rule of updates (SemVer precedence) and the messages users see for the
// updater's failures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct VersionValue {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;
};

// The next '.'-separated part of a version core as a number: none at the end, or a failure.
struct VersionParts {
  std::string_view rest;
  bool done = false;
};
enum class PartRead { number, end, bad };
PartRead next_version_number(VersionParts& parts, std::uint64_t& out);

std::optional<VersionValue> parse_version(std::string_view text);

// True only when both parse and `candidate` is newer than `reference`.
bool version_is_newer(std::string_view candidate, std::string_view reference);

// The comparator handed to the updater: whether the offered release is newer than the running one.
bool is_newer_release(std::string_view running, std::string_view offered);

std::string friendly_update_error(std::string_view text, std::string_view update_host);

}  // namespace tw
