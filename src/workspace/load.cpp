#include "workspace/load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/str_cat.h"
#include "core/timefmt.h"
#include "core/unique_fd.h"
#include "core/utf8.h"
#include "workspace/json.h"

namespace tw {
namespace {

struct ReadFailure {
  bool missing = false;
  std::string text;  // the system's description
};

std::expected<std::string, ReadFailure> read_state_file(const std::filesystem::path& path) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return std::unexpected(ReadFailure{errno == ENOENT, std::strerror(errno)});
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ReadFailure{false, std::strerror(errno)});
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  if (!is_valid_utf8(text)) return std::unexpected(ReadFailure{false, "not valid UTF-8"});
  return text;
}

constexpr std::string_view kPartSuffix = ".part";

// Drops the part files of copies that a killed program never finished ("state.json…part").
void remove_copies_cut_short(const std::filesystem::path& data_dir) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(data_dir, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(kStateFileName) && name.ends_with(kPartSuffix)) (void)::unlink(entry.path().c_str());
  }
}

bool copy_file_exclusive(const std::filesystem::path& from, const std::filesystem::path& to) {
  UniqueFd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (source.get() < 0 || ::fstat(source.get(), &info) != 0) return false;
  const mode_t mode = info.st_mode & 07777;
  // The copy is written under a part name and linked to its own name only when whole, so a
  // program killed mid-copy never leaves a short copy that a later start would keep.
  const std::filesystem::path part = str_cat(to.string(), kPartSuffix);
  UniqueFd target(::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode));
  if (target.get() < 0) return false;
  const auto copy = [&] {
    if (::fchmod(target.get(), mode) != 0) return false;
    char buffer[65536];
    for (;;) {
      ssize_t got = ::read(source.get(), buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return false;
      if (got == 0) break;
      for (const char* at = buffer; got > 0;) {
        const ssize_t written = ::write(target.get(), at, static_cast<std::size_t>(got));
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return false;
        at += written;
        got -= written;
      }
    }
    // The copy must be on disk before the original can be replaced.
    return ::fsync(target.get()) == 0 && target.close() == 0;
  };
  // link(), unlike rename(), fails on an existing name: a name that appeared meanwhile is
  // never overwritten.
  const bool done = copy() && ::link(part.c_str(), to.c_str()) == 0;
  ::unlink(part.c_str());
  return done;
}

KeptStateFile identify(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return KeptStateFile{};
  return KeptStateFile{true, static_cast<std::uint64_t>(info.st_dev),
                       static_cast<std::uint64_t>(info.st_ino)};
}

// Copies the file aside under `name`; when that is impossible, marks it so that saving will
// not replace it and lose what only it holds.
void keep_aside(WorkspaceLoad& load, const std::filesystem::path& data_dir, const std::string& name) {
  load.backup = backup_state_file(data_dir, name);
  if (!load.backup) load.workspace.keep_state_file = identify(data_dir / kStateFileName);
}

std::string unreadable_copy_name() { return str_cat(kStateFileName, ".unreadable-", compact_timestamp()); }

constexpr std::string_view kPartialCopyPrefix = ".partial-";
constexpr std::string_view kPartialCopySuffix = ".bak";

// The name of the copy of a file read only in part. A copy an earlier start made of these very
// bytes (no save came in between) serves again, so restarts do not pile up copies.
std::string partial_copy_name(const std::filesystem::path& data_dir, std::string_view bytes) {
  const std::string prefix = str_cat(kStateFileName, kPartialCopyPrefix);
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(data_dir, error)) {
    std::string name = entry.path().filename().string();
    if (!name.starts_with(prefix) || !name.ends_with(kPartialCopySuffix)) continue;
    std::error_code ignored;
    if (!entry.is_regular_file(ignored) || entry.file_size(ignored) != bytes.size()) continue;
    auto earlier = read_state_file(entry.path());
    if (earlier && *earlier == bytes) return name;
  }
  return str_cat(prefix, compact_timestamp(), kPartialCopySuffix);
}

}  // namespace

std::optional<std::filesystem::path> backup_state_file(const std::filesystem::path& data_dir,
                                                       std::string_view name) {
  std::filesystem::path target = data_dir / name;
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0) return target;
  if (!copy_file_exclusive(data_dir / kStateFileName, target)) return std::nullopt;
  return target;
}

WorkspaceLoad load_saved_workspace(const std::filesystem::path& data_dir) {
  WorkspaceLoad load{default_workspace(), {}, std::nullopt, std::nullopt};
  const std::filesystem::path file = data_dir / kStateFileName;
  // A save cut short (the program killed mid-write) leaves its temporary file behind. It
  // never became state.json, so no caller was told it was saved: drop it.
  (void)::unlink((data_dir / str_cat(kStateFileName, ".tmp")).c_str());
  remove_copies_cut_short(data_dir);

  auto text = read_state_file(file);
  if (!text) {
    if (text.error().missing) return load;
    load.messages.push_back(str_cat(kStateFileName, " unreadable (", text.error().text, ")"));
    keep_aside(load, data_dir, unreadable_copy_name());
    return load;
  }

  const auto parsed = parse_json_keeping_duplicates(*text);
  if (!parsed || !parsed->is_object()) {
    load.messages.push_back(str_cat(kStateFileName, " is not a JSON object: started empty"));
    keep_aside(load, data_dir, unreadable_copy_name());
    return load;
  }

  DecodedWorkspace decoded = decode_saved_workspace(*parsed);
  load.workspace = std::move(decoded.workspace);
  load.messages = std::move(decoded.messages);

  if (decoded.format < kCurrentStateFormat) {
    load.migrated_from = decoded.format;
    // The migrated file is written even without a copy: it holds all that the old format could.
    load.backup = backup_state_file(data_dir, str_cat(kStateFileName, ".v", decoded.format, ".bak"));
    if (auto saved = save_workspace(data_dir, load.workspace); !saved) {
      load.messages.push_back(str_cat("migrated state not written: ", saved.error()));
    }
  } else if (decoded.format > kCurrentStateFormat) {
    load.messages.push_back(str_cat(kStateFileName, " is format ", decoded.format, ", newer than this app (",
                                    kCurrentStateFormat, "): read what it understands"));
    // The first save would keep only the members this program knows. Unless the file holds
    // nothing more than that (this program wrote it), keep the newer program's data aside.
    if (state_json_text(load.workspace) != *text) {
      keep_aside(load, data_dir,
                 str_cat(kStateFileName, ".v", decoded.format, "-", compact_timestamp(), ".bak"));
    }
  } else if (decoded.partial) {
    // The first save would make what the load left out lost for good: keep the file as found.
    keep_aside(load, data_dir, partial_copy_name(data_dir, *text));
  }
  return load;
}

void report_workspace_load(const WorkspaceLoad& load, const LoadLogSink& log) {
  const Workspace& workspace = load.workspace;
  const auto not_found = std::ranges::count_if(workspace.projects, [](const Project& project) {
    std::error_code error;
    return !std::filesystem::is_directory(project.path, error);
  });
  log("info", str_cat("saved state: ", workspace.projects.size(), " app folders (", not_found,
                      " not found), ", workspace.accounts.size(), " accounts, ", workspace.studios.size(),
                      " studios, format ", workspace.version));
  if (load.migrated_from) {
    log("info",
        str_cat("saved state migrated from format ", *load.migrated_from, " to ", kCurrentStateFormat));
  }
  for (const auto& message : load.messages) log("warn", str_cat("saved state: ", message));
  if (load.backup) log("info", str_cat("saved state: original kept as ", load.backup->string()));
}

Workspace load_workspace(const std::filesystem::path& data_dir, const LoadLogSink& log) {
  WorkspaceLoad load = load_saved_workspace(data_dir);
  report_workspace_load(load, log);
  return std::move(load.workspace);
}

}  // namespace tw
