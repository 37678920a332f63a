/*
 * Fetches tool downloads through one reused curl handle. The host allow-list is checked on the
 * starting URL and again on every redirect through `download_redirect_policy`. `download_to_file`
 * opens the target file only after a 2xx head, writes each chunk to it, and hashes the same bytes
 * on a helper thread. `download_json` buffers a capped body and parses it whatever the status.
 * `announced_length` sends a HEAD request.
 */
#include "tools/download.h"

#include "core/child_process.h"
#include "core/hex.h"
#include "shell/http_fetch.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tw {

namespace {

// The version document is small; anything far larger is not it.
constexpr std::size_t kJsonLimit = 16u * 1024u * 1024u;

// Used only in messages: "?" when the URL has no host or an empty one.
std::string host_or_unknown(const shell::Url& url) { return url.host && !url.host->empty() ? *url.host : "?"; }

bool is_success(long status) { return status >= 200 && status <= 299; }

// Every request carries the redirect check and the caller's cancel flag, which is held by pointer
// and so must outlive the fetch.
shell::FetchRequest base_request(const shell::Url& url, const std::atomic<bool>& cancel) {
  shell::FetchRequest request;
  request.url = url_text(url);
  request.redirect = download_redirect_policy;
  request.cancel = &cancel;
  return request;
}

// Feeds a Sha256 on a helper thread, so that hashing, the largest cost of a download on the
// thread that receives it, overlaps with receiving the next chunks. The bytes are copied into a
// few fixed blocks and hashed in order; when every block waits for the hasher, update() waits,
// so memory stays at those blocks whatever the download's size. Without a thread (it could not
// be started) the bytes are hashed where they arrive.
class BackgroundSha256 {
 public:
  // If the thread cannot start, `worker_` stays non-joinable and `update()` hashes inline.
  explicit BackgroundSha256(Sha256& state) : state_(state) {
    current_.reserve(kBlock);
    try {
      worker_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
    }
  }

  // Discards blocks not yet hashed and joins, so the worker never touches `state_` after this
  // object is gone. Only `finish()` guarantees the digest is complete.
  ~BackgroundSha256() { stop(/*drop_pending=*/true); }

  BackgroundSha256(const BackgroundSha256&) = delete;
  BackgroundSha256& operator=(const BackgroundSha256&) = delete;

  void update(std::string_view bytes) {
    if (!worker_.joinable()) {
      state_.update(bytes);
      return;
    }
    while (!bytes.empty()) {
      // Fills `current_` up to kBlock. With 200 KiB buffered and a 100 KiB chunk, 56 KiB completes
      // the block, which is handed over, and the remaining 44 KiB start the next one.
      const std::size_t n = std::min(kBlock - current_.size(), bytes.size());
      current_.insert(current_.end(), bytes.data(), bytes.data() + n);
      bytes.remove_prefix(n);
      if (current_.size() == kBlock) hand_over(/*need_next=*/true);
    }
  }

  // Every byte given to update() is in the Sha256 once this returns.
  void finish() {
    if (!worker_.joinable()) return;
    // The last partial block is queued without asking for a replacement buffer.
    if (!current_.empty()) hand_over(/*need_next=*/false);
    stop(/*drop_pending=*/false);
  }

 private:
  static constexpr std::size_t kBlock = 256u * 1024u;
  static constexpr std::size_t kBlocks = 4;

  // Queues the filled block and wakes the worker. It then gets a new buffer: a fresh one while
  // fewer than kBlocks exist, otherwise one the worker has freed. At most 4 × 256 KiB is buffered.
  void hand_over(bool need_next) {
    std::unique_lock lock(mutex_);
    full_.push_back(std::move(current_));
    current_ = {};
    changed_.notify_all();
    if (!need_next) return;
    if (free_.empty() && made_ < kBlocks) {
      ++made_;
      lock.unlock();
      // The reserve happens after unlocking, because the allocation needs no lock.
      current_.reserve(kBlock);
      return;
    }
    // This is the back-pressure point: the receiving thread waits here until the worker returns a
    // block.
    changed_.wait(lock, [&] { return !free_.empty(); });
    current_ = std::move(free_.back());
    free_.pop_back();
  }

  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      // The worker exits only when closing and nothing is queued. With `drop_pending` false, every
      // queued block is hashed before `join` returns.
      changed_.wait(lock, [&] { return !full_.empty() || closing_; });
      if (full_.empty()) return;
      std::vector<char> block = std::move(full_.front());
      full_.pop_front();
      // Hashing runs unlocked so that `hand_over` can queue meanwhile. Blocks leave `full_` in
      // FIFO order, so the bytes are hashed in arrival order.
      lock.unlock();
      state_.update(std::string_view(block.data(), block.size()));
      // `clear()` keeps the capacity, so the block is reused without reallocating.
      block.clear();
      lock.lock();
      free_.push_back(std::move(block));
      changed_.notify_all();
    }
  }

  void stop(bool drop_pending) {
    if (!worker_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      if (drop_pending) full_.clear();
      closing_ = true;
    }
    changed_.notify_all();
    worker_.join();
  }

  Sha256& state_;
  std::vector<char> current_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<char>> full_;
  std::vector<std::vector<char>> free_;
  // Counts the buffers created so far; it starts at 1 for `current_`.
  std::size_t made_ = 1;  // current_
  bool closing_ = false;
  std::thread worker_;
};

}  // namespace

std::expected<std::unique_ptr<DownloadClient>, std::string> build_download_client() {
  auto client = std::make_unique<DownloadClient>();
  client->handle = shell::new_curl_handle(client->connect_to);
  if (!client->handle) return std::unexpected(std::string("builder error"));
  CURL* h = client->handle.get();
  curl_easy_setopt(h, CURLOPT_USERAGENT, kDownloadUserAgent);
  // A 20-second connect timeout; no overall transfer timeout is set here.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 20L);
  // Large reads keep the per-chunk work (hash, write, progress) small next to the transfer.
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024L);
  return client;
}

bool is_allowed_download_url(const shell::Url& url) {
  // Requires https, no user info, no explicit port, and a host equal to a listed entry as an exact
  // string comparison.
  if (url.scheme != "https" || !url.username.empty() || !url.password.empty() || url.port) return false;
  if (!url.host) return false;
  return std::find(download_hosts.begin(), download_hosts.end(), *url.host) != download_hosts.end();
}

std::optional<std::string> download_redirect_policy(std::string_view target, std::span<const std::string> chain) {
  // Refuses once the chain passed in has more than 8 entries. A target that does not parse is
  // refused like a disallowed host.
  if (chain.size() > 8) return std::string("too many redirects");
  auto parsed = shell::parse_url(target);
  if (!parsed || !is_allowed_download_url(*parsed)) return std::string("redirect to a host outside the download list");
  return std::nullopt;
}

// Rebuilds scheme, user info, host, port, path and query; `Url` exposes no fragment to add.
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
  // `n` is not checked; a SHA-256 digest is 32 bytes.
  EVP_DigestFinal_ex(ctx_, digest.data(), &n);
  return digest;
}

std::array<std::uint8_t, 32> sha256_finish(Sha256& state) { return state.finish(); }

std::expected<std::string, std::string> download_to_file(DownloadClient& client, const shell::Url& url,
                                                         const std::filesystem::path& path,
                                                         const std::atomic<bool>& cancel, const OnChunk& on_chunk) {
  // The host is checked before any file is opened or any request is sent.
  if (!is_allowed_download_url(url)) return std::unexpected("not an allowed download host: " + host_or_unknown(url));

  UniqueFd file;
  Sha256 digest;
  BackgroundSha256 hasher(digest);
  std::uint64_t received = 0;
  shell::FetchRequest request = base_request(url, cancel);
  request.on_head = [&](const shell::ResponseHead& head) -> std::optional<std::string> {
    if (!is_success(head.status))
      return "download: " + host_or_unknown(url) + " answered " + shell::status_text(head.status);
    // Opened only after a 2xx status, so a failing answer never creates or truncates the file.
    // `O_CLOEXEC` keeps the descriptor out of child processes.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::string(std::strerror(errno));
    file.reset(fd);
    return std::nullopt;
  };
  request.on_chunk = [&](std::string_view chunk) -> std::optional<std::string> {
    // The chunk is hashed before it is written. A write error returned here ends the fetch.
    hasher.update(chunk);
    if (auto written = write_file_all(file.get(), chunk); !written) return written.error();
    received += chunk.size();
    // The callback receives the running total, not the size of the chunk.
    if (on_chunk) on_chunk(received);
    return std::nullopt;
  };
  auto outcome = shell::http_fetch(client.handle.get(), request);
  // On failure, the hasher's destructor drops its pending blocks and the file is closed by
  // `UniqueFd`. The partly written file is not removed here.
  if (auto* failure = std::get_if<shell::FetchFailure>(&outcome)) {
    if (auto* e = std::get_if<shell::ClientError>(failure)) return std::unexpected("download: " + e->text);
    return std::unexpected(shell::failure_text(*failure));
  }
  // Must come before `sha256_finish`, or blocks still queued would be missing from the digest.
  hasher.finish();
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
    // Records the URL after redirects, so error messages name where the body came from.
    final_url = head.url;
    return std::nullopt;
  };
  request.on_chunk = [&](std::string_view chunk) -> std::optional<std::string> {
    // Stops at 16 MiB. Exceeding it gives the same message as an unparsable body.
    if (body.size() + chunk.size() > kJsonLimit) return "error decoding response body for url (" + final_url + ")";
    body.append(chunk);
    return std::nullopt;
  };
  auto outcome = shell::http_fetch(client.handle.get(), request);
  if (auto* failure = std::get_if<shell::FetchFailure>(&outcome)) return std::unexpected(shell::failure_text(*failure));
  // The non-throwing parse marks invalid JSON as discarded instead of raising an exception.
  auto parsed = nlohmann::json::parse(body, nullptr, false);
  if (parsed.is_discarded()) return std::unexpected("error decoding response body for url (" + final_url + ")");
  return parsed;
}

std::optional<std::uint64_t> announced_length(DownloadClient& client, const shell::Url& url,
                                              const std::atomic<bool>& cancel) {
  shell::FetchRequest request = base_request(url, cancel);
  request.head_only = true;
  auto outcome = shell::http_fetch(client.handle.get(), request);
  // Any outcome other than a head gives none; the head's own `content_length` may also be empty.
  if (auto* head = std::get_if<shell::ResponseHead>(&outcome)) return head->content_length;
  return std::nullopt;
}

}  // namespace tw
