/*
 * Appends each received message to the record file as one JSON line, with credential-looking parts
 * masked. Any value under a key whose lowercased name contains a listed word is replaced, keeping
 * nested keys and array lengths. Any other string holding a "-----BEGIN" or private_key marker
 * becomes "***". The file is opened once from the environment for appending and closed with the
 * recorder. A mutex serialises the writes, so lines from concurrent requests never mix.
 */
#include "recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace standin {

namespace {

using nlohmann::json;

// Substring match after lowercasing, so apiKey, ACCESS_TOKEN and tokens all match.
bool credential_like_key(std::string_view key) {
  std::string lower(key);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* word : {"secret", "token", "password", "passwd", "private", "apikey", "api_key",
                           "authorization", "credential", "p8", "service_account"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

bool credential_like_text(std::string_view text) {
  return text.find("-----BEGIN") != std::string_view::npos ||
         text.find("private_key") != std::string_view::npos;
}

// Keeps the shape of objects and arrays but turns every leaf, including numbers, booleans and
// null, into "***".
json masked(const json& value) {
  if (value.is_object()) {
    json out = json::object();
    for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = masked(it.value());
    return out;
  }
  if (value.is_array()) {
    json out = json::array();
    for (const auto& element : value) out.push_back(masked(element));
    return out;
  }
  return "***";
}

}  // namespace

json redacted(const json& value) {
  if (value.is_object()) {
    json out = json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
      out[it.key()] = credential_like_key(it.key()) ? masked(it.value()) : redacted(it.value());
    }
    return out;
  }
  if (value.is_array()) {
    json out = json::array();
    for (const auto& element : value) out.push_back(redacted(element));
    return out;
  }
  // Reached only for strings that no sensitive key covered.
  if (value.is_string() && credential_like_text(value.get_ref<const std::string&>())) return "***";
  return value;
}

std::unique_ptr<Recorder> Recorder::from_env(std::string& error) {
  const char* path = std::getenv("TIDEWARDEN_STANDIN_RECORD");
  if (path == nullptr || *path == '\0') return nullptr;
  // Mode 0600 applies only when the file is created; O_APPEND puts each write at the current end.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = std::string("cannot open ") + path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<Recorder>(new Recorder(fd));
}

Recorder::~Recorder() { ::close(fd_); }

void Recorder::record(const json& message) {
  // Invalid UTF-8 is replaced instead of throwing, and the whole line is built before the lock is
  // taken.
  const std::string line = redacted(message).dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  std::lock_guard lock(mutex_);
  std::size_t done = 0;
  // Partial writes continue and EINTR retries; any other failure drops the rest of the line
  // without a report.
  while (done < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace standin
