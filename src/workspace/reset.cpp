#include "workspace/reset.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/str_cat.h"

namespace tw {
namespace {

// A rename that never replaces an existing file: an earlier backup made within the same
// second must not be lost.
bool rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without RENAME_NOREPLACE: a hard link refuses an existing name as well.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  if (::unlink(from.c_str()) == 0) return true;
  const int error = errno;
  ::unlink(to.c_str());
  errno = error;
  return false;
}

}  // namespace

std::string reset_backup_name(std::string_view compact_stamp) {
  return str_cat(kStateFileName, ".reset-", compact_stamp, ".bak");
}

std::expected<std::optional<std::filesystem::path>, std::string> reset_saved_state(
    Workspace& workspace, const std::filesystem::path& data_dir, std::string_view compact_stamp) {
  const std::filesystem::path file = data_dir / kStateFileName;
  std::optional<std::filesystem::path> backup;
  struct stat info {};
  const bool exists = ::stat(file.c_str(), &info) == 0;
  const bool surely_absent = !exists && errno == ENOENT;
  if (exists) {
    backup = data_dir / reset_backup_name(compact_stamp);
    if (!rename_no_replace(file, *backup)) return std::unexpected(std::string(std::strerror(errno)));
  }

  Workspace fresh = default_workspace();
  // A state.json that load could not copy aside is safe once it has moved to the backup; one
  // that could not even be examined may still be there and must still not be overwritten.
  if (!exists && !surely_absent) fresh.keep_state_file = workspace.keep_state_file;
  // Only a saved reset replaces the workspace, and a failed one puts state.json back where it
  // was: memory and disk stay the old workspace, as if the reset had not been asked for.
  if (auto saved = save_workspace(data_dir, fresh); !saved) {
    std::string error = std::move(saved.error());
    // Over whatever the failed save may have left at state.json: it holds only the fresh state.
    if (backup && ::rename(backup->c_str(), file.c_str()) != 0)
      error += str_cat("; state.json stays as ", backup->string());
    return std::unexpected(std::move(error));
  }
  workspace = std::move(fresh);
  return backup;
}

}  // namespace tw
