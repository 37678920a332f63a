// The atomic save of state.json: a crash or power loss at any moment leaves either the old
// file or the new one, never a missing, empty or half-written one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/str_cat.h"
#include "core/unique_fd.h"
#include "workspace/records.h"
#include "workspace/json.h"

namespace tw {
namespace {

std::unexpected<std::string> system_error_text(int error) {
  return std::unexpected(std::string(std::strerror(error)));
}

std::expected<void, std::string> write_file_synced(const std::filesystem::path& path,
                                                   std::string_view bytes) {
  UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (file.get() < 0) return system_error_text(errno);
  while (!bytes.empty()) {
    const ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return system_error_text(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::fsync(file.get()) != 0) return system_error_text(errno);
  if (file.close() != 0) return system_error_text(errno);
  return {};
}

// The rename itself is only durable once the folder's entry is on disk.
std::expected<void, std::string> sync_folder(const std::filesystem::path& folder) {
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return system_error_text(errno);
  if (::fsync(dir.get()) != 0 && errno != EINVAL) return system_error_text(errno);
  return {};
}

// True while state.json is still the file that load could neither use in full nor copy aside.
bool is_kept_file(const std::filesystem::path& target, const KeptStateFile& kept) {
  struct stat found {};
  if (::stat(target.c_str(), &found) != 0) return errno != ENOENT;
  if (!kept.identified) return true;
  return static_cast<std::uint64_t>(found.st_dev) == kept.device &&
         static_cast<std::uint64_t>(found.st_ino) == kept.inode;
}

}  // namespace

std::expected<void, std::string> save_workspace(const std::filesystem::path& data_dir,
                                                const Workspace& workspace) {
  std::error_code error;
  std::filesystem::create_directories(data_dir, error);
  if (error) return std::unexpected(error.message());

  const std::filesystem::path target = data_dir / kStateFileName;
  if (workspace.keep_state_file && is_kept_file(target, *workspace.keep_state_file)) {
    return std::unexpected(str_cat(kStateFileName, " not overwritten: no copy of it could be kept"));
  }
  const std::filesystem::path temporary = data_dir / str_cat(kStateFileName, ".tmp");

  if (auto written = write_file_synced(temporary, state_json_text(workspace)); !written) return written;
  if (::rename(temporary.c_str(), target.c_str()) != 0) return system_error_text(errno);
  return sync_folder(data_dir);
}

}  // namespace tw
