// The locked-down HTTP client of tool installs: only six hosts, redirects checked before
// they are followed, archives streamed to disk while their SHA-256 is computed.
#pragma once

#include "shell/http.h"
#include "shell/url.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tw {

// The only hosts a tool install may contact: the macOS ffmpeg builds, the code-hosting site
// with its two release-file hosts, the Chrome for Testing site and its archives' storage.
inline constexpr std::array<std::string_view, 6> download_hosts = {
    "ffmpeg.martin-riedl.de",
    "github.com",
    "objects.githubusercontent.com",
    "release-assets.githubusercontent.com",
    "googlechromelabs.github.io",
    "storage.googleapis.com",
};

inline constexpr const char* kDownloadUserAgent = "tidewarden-desktop/" TIDEWARDEN_VERSION;

// One install run's client; never shared.
struct DownloadClient {
  shell::CurlList connect_to;
  shell::CurlEasy handle;
};

std::expected<std::unique_ptr<DownloadClient>, std::string> build_download_client();

bool is_allowed_download_url(const shell::Url& url);

// Nothing to follow the redirect, else why not: "too many redirects" or
// "redirect to a host outside the download list".
std::optional<std::string> download_redirect_policy(std::string_view target, std::span<const std::string> chain);

// The URL as text, the way a request line names it.
std::string url_text(const shell::Url& url);

// The running SHA-256 of a download.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(std::string_view bytes);
  std::array<std::uint8_t, 32> finish();

 private:
  EVP_MD_CTX* ctx_;
};

std::array<std::uint8_t, 32> sha256_finish(Sha256& state);

using OnChunk = std::function<void(std::uint64_t received)>;

// GETs the URL into a new file at `path`; answers the lower-case hex SHA-256 of the bytes.
std::expected<std::string, std::string> download_to_file(DownloadClient& client, const shell::Url& url,
                                                         const std::filesystem::path& path,
                                                         const std::atomic<bool>& cancel, const OnChunk& on_chunk);

// GET of a JSON document whatever its status; errors are the client's texts alone.
std::expected<nlohmann::json, std::string> download_json(DownloadClient& client, const shell::Url& url,
                                                         const std::atomic<bool>& cancel);

// HEAD: the announced body length, or none (also when the request fails).
std::optional<std::uint64_t> announced_length(DownloadClient& client, const shell::Url& url,
                                              const std::atomic<bool>& cancel);

}  // namespace tw
