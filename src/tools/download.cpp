#include "tools/download.h"

#include "core/child_process.h"
#include "core/hex.h"
#include "shell/http_fetch.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tw {

namespace {

// The version document is small; anything far larger is not it.
constexpr std::size_t kJsonLimit = 16u * 1024u * 1024u;

std::string host_or_unknown(const shell::Url& url) { return url.host && !url.host->empty() ? *url.host : "?"; }

bool is_success(long status) { return status >= 200 && status <= 299; }

shell::FetchRequest base_request(const shell::Url& url, const std::atomic<bool>& cancel) {
  shell::FetchRequest request;
  request.url = url_text(url);
  request.redirect = download_redirect_policy;
  request.cancel = &cancel;
  return request;
}

}  // namespace

std::expected<std::unique_ptr<DownloadClient>, std::string> build_download_client() {
  auto client = std::make_unique<DownloadClient>();
  client->handle = shell::new_curl_handle(client->connect_to);
  if (!client->handle) return std::unexpected(std::string("builder error"));
  CURL* h = client->handle.get();
  curl_easy_setopt(h, CURLOPT_USERAGENT, kDownloadUserAgent);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 20L);
  // Large reads keep the per-chunk work (hash, write, progress) small next to the transfer.
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024L);
  return client;
}

bool is_allowed_download_url(const shell::Url& url) {
  if (url.scheme != "https" || !url.username.empty() || !url.password.empty() || url.port) return false;
  if (!url.host) return false;
  return std::find(download_hosts.begin(), download_hosts.end(), *url.host) != download_hosts.end();
}

std::optional<std::string> download_redirect_policy(std::string_view target, std::span<const std::string> chain) {
  if (chain.size() > 8) return std::string("too many redirects");
  auto parsed = shell::parse_url(target);
  if (!parsed || !is_allowed_download_url(*parsed)) return std::string("redirect to a host outside the download list");
  return std::nullopt;
}

std::string url_text(const shell::Url& url) {
  std::string out = url.scheme + ":";
  if (url.host) {
    out += "//";
    if (!url.username.empty() || !url.password.empty()) {
      out += url.username;
      if (!url.password.empty()) out += ":" + url.password;
      out += "@";
    }
    out += *url.host;
    if (url.port) out += ":" + std::to_string(*url.port);
  }
  out += url.path;
  if (url.query) out += "?" + *url.query;
  return out;
}

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr); }
Sha256::~Sha256() { EVP_MD_CTX_free(ctx_); }
void Sha256::update(std::string_view bytes) { EVP_DigestUpdate(ctx_, bytes.data(), bytes.size()); }
std::array<std::uint8_t, 32> Sha256::finish() {
  std::array<std::uint8_t, 32> digest{};
  unsigned int n = 0;
  EVP_DigestFinal_ex(ctx_, digest.data(), &n);
  return digest;
}

std::array<std::uint8_t, 32> sha256_finish(Sha256& state) { return state.finish(); }

std::expected<std::string, std::string> download_to_file(DownloadClient& client, const shell::Url& url,
                                                         const std::filesystem::path& path,
                                                         const std::atomic<bool>& cancel, const OnChunk& on_chunk) {
  if (!is_allowed_download_url(url)) return std::unexpected("not an allowed download host: " + host_or_unknown(url));

  UniqueFd file;
  Sha256 digest;
  std::uint64_t received = 0;
  shell::FetchRequest request = base_request(url, cancel);
  request.on_head = [&](const shell::ResponseHead& head) -> std::optional<std::string> {
    if (!is_success(head.status))
      return "download: " + host_or_unknown(url) + " answered " + shell::status_text(head.status);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::string(std::strerror(errno));
    file.reset(fd);
    return std::nullopt;
  };
  request.on_chunk = [&](std::string_view chunk) -> std::optional<std::string> {
    digest.update(chunk);
    if (auto written = write_all(file.get(), chunk); !written) return written.error();
    received += chunk.size();
    if (on_chunk) on_chunk(received);
    return std::nullopt;
  };
  auto outcome = shell::http_fetch(client.handle.get(), request);
  if (auto* failure = std::get_if<shell::FetchFailure>(&outcome)) {
    if (auto* e = std::get_if<shell::ClientError>(failure)) return std::unexpected("download: " + e->text);
    return std::unexpected(shell::failure_text(*failure));
  }
  auto bytes = sha256_finish(digest);
  file.reset();
  return to_lower_hex(bytes);
}

std::expected<nlohmann::json, std::string> download_json(DownloadClient& client, const shell::Url& url,
                                                         const std::atomic<bool>& cancel) {
  std::string body;
  std::string final_url = url_text(url);
  shell::FetchRequest request = base_request(url, cancel);
  request.on_head = [&](const shell::ResponseHead& head) -> std::optional<std::string> {
    final_url = head.url;
    return std::nullopt;
  };
  request.on_chunk = [&](std::string_view chunk) -> std::optional<std::string> {
    if (body.size() + chunk.size() > kJsonLimit) return "error decoding response body for url (" + final_url + ")";
    body.append(chunk);
    return std::nullopt;
  };
  auto outcome = shell::http_fetch(client.handle.get(), request);
  if (auto* failure = std::get_if<shell::FetchFailure>(&outcome)) return std::unexpected(shell::failure_text(*failure));
  auto parsed = nlohmann::json::parse(body, nullptr, false);
  if (parsed.is_discarded()) return std::unexpected("error decoding response body for url (" + final_url + ")");
  return parsed;
}

std::optional<std::uint64_t> announced_length(DownloadClient& client, const shell::Url& url,
                                              const std::atomic<bool>& cancel) {
  shell::FetchRequest request = base_request(url, cancel);
  request.head_only = true;
  auto outcome = shell::http_fetch(client.handle.get(), request);
  if (auto* head = std::get_if<shell::ResponseHead>(&outcome)) return head->content_length;
  return std::nullopt;
}

}  // namespace tw
