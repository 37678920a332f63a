/*
 * Replaces a file whole: the bytes go to a hidden temporary file in the same folder, are flushed
 * with fsync, and the temporary is renamed over the target. Any failure unlinks the temporary and
 * reports the target with strerror's text.
 */
#include "core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tw::shell {

namespace {

std::unexpected<std::string> failure(const std::filesystem::path& file, int error) {
  return std::unexpected("cannot write " + file.string() + ": " + std::strerror(error));
}

}  // namespace

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& file,
                                                       std::string_view bytes) {
  const std::filesystem::path folder = file.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return failure(file, ec.value());
  }
  // mkostemp replaces the six X's, so state.json is first written as something like
  // .state.json.k3Zp9Q.
  std::string temp = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return failure(file, errno);
  int error = 0;
  // mkostemp creates the file with mode 0600, and this widens it to 0644.
  if (::fchmod(fd, 0644) != 0) error = errno;
  for (std::string_view rest = bytes; error == 0 && !rest.empty();) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    // Interrupted writes are retried, and short writes continue from where they stopped.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      error = errno;
    else
      rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), file.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return failure(file, error);
  }
  return {};
}

}  // namespace tw::shell
