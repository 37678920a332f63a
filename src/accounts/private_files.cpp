#include "accounts/private_files.h"

#include "core/str_cat.h"
#include "core/unique_fd.h"
#include "core/utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace tw {

namespace {

std::string path_text(const std::filesystem::path& path) { return lossy_utf8(path.string()); }

std::string system_text(int error) { return std::strerror(error); }

}  // namespace

std::expected<void, std::string> create_private_dir(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(str_cat(path_text(folder), ": ", system_text(ec.value())));
  (void)::chmod(folder.c_str(), 0700);
  return {};
}

std::vector<std::filesystem::path> missing_folders(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  for (std::filesystem::path at = folder; !at.empty() && at != at.parent_path(); at = at.parent_path()) {
    struct stat info {};
    if (::lstat(at.c_str(), &info) == 0 || errno != ENOENT) break;
    out.insert(out.begin(), at);
  }
  return out;
}

std::filesystem::path atomic_temp_path(const std::filesystem::path& target) {
  std::filesystem::path temp = target;
  temp.replace_extension("tmp-" + std::to_string(::getpid()));
  return temp;
}

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target, std::string_view bytes) {
  const std::filesystem::path temp = atomic_temp_path(target);
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (fd.get() < 0) return std::unexpected(str_cat(path_text(temp), ": ", system_text(errno)));
  // A leftover temporary file keeps its old mode on open: narrow it before any key byte lands.
  if (::fchmod(fd.get(), 0600) != 0) return std::unexpected(system_text(errno));
  for (std::string_view rest = bytes; !rest.empty();) {
    const ssize_t n = ::write(fd.get(), rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_text(errno));
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  while (::fsync(fd.get()) != 0) {
    if (errno != EINTR) return std::unexpected(system_text(errno));
  }
  if (fd.close() != 0) return std::unexpected(system_text(errno));
  if (::chmod(temp.c_str(), 0600) != 0) return std::unexpected(system_text(errno));
  if (::rename(temp.c_str(), target.c_str()) != 0)
    return std::unexpected(str_cat(path_text(target), ": ", system_text(errno)));
  return {};
}

}  // namespace tw
