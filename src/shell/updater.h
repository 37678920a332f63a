// The program's own updater: reads a release feed, downloads a package, checks its minisign
// signature and puts the two programs it holds in place.
//
// Package: a zip with exactly two regular files at its top, `tidewarden-desktop` and
// `tidewarden`. Signature: the Base64 text of the whole minisign signature file, made over
// the package's bytes. Public key: the Base64 text of the minisign public-key file.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tw::shell {

// The key of this system in a feed's `platforms`.
inline constexpr std::string_view kUpdatePlatform = "linux-x86_64";
// A package is held in memory whole; anything larger is refused.
inline constexpr std::uint64_t kUpdatePackageLimit = 64u * 1024u * 1024u;

struct UpdaterSettings {
  std::string endpoint;
  std::string pubkey;  // Base64 of the minisign public-key file
  std::string current_version;
  std::string user_agent;
  std::chrono::milliseconds timeout = std::chrono::seconds(30);
  // Whether the offered version is to be installed over the running one.
  std::function<bool(std::string_view running, std::string_view offered)> comparator;
};

struct FoundRelease {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> date;  // pub_date in UTC as YYYY-MM-DDTHH:MM:SSZ
  std::string url;
  std::string signature;
};

// Requests the feed and reads it; none when the comparator turns the release down.
std::expected<std::optional<FoundRelease>, std::string> updater_check(const UpdaterSettings& settings);

// Reads a release document; exposed for tests.
std::expected<FoundRelease, std::string> read_release_document(std::string_view body);

// RFC 3339 date-time to a UTC time stamp; none when it does not parse or lies before 1970.
std::optional<std::string> rfc3339_to_utc(std::string_view text);

// GETs the package with Accept "application/octet-stream"; `progress` after every chunk
// with the bytes so far and the announced length.
using PackageProgress = std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>;
std::expected<std::string, std::string> download_update_package(const std::string& url, const std::string& user_agent,
                                                                const PackageProgress& progress);

// Checks a minisign signature ("Ed" or the prehashed "ED"), its key id and its trusted
// comment's global signature. Every failure names the signature.
std::expected<void, std::string> verify_minisign(std::string_view data, std::string_view signature_base64,
                                                 std::string_view pubkey_base64);

struct UpdatePackage {
  std::string host;     // tidewarden-desktop
  std::string sidecar;  // tidewarden
};

std::expected<UpdatePackage, std::string> read_update_package(std::string_view zip_bytes);

// Writes both programs beside their targets in `folder`, then renames the sidecar and last
// the host into place; a failed host rename puts the old sidecar back.
std::expected<void, std::string> install_update_package(const UpdatePackage& package,
                                                        const std::filesystem::path& folder);

}  // namespace tw::shell
