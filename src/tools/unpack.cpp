/*
 * Unpacks downloaded tool archives and runs the unpacked programs to read their version banners.
 * Zip archives are read entry by entry with libzip: each name is split into plain components,
 * folders are made one level at a time without passing through links, files are opened with
 * O_NOFOLLOW, links are made only when their targets stay inside, and folder permissions are
 * applied last, deepest first. Tar.xz archives go to the system tar through run_child, which also
 * serves the banner checks by reading both output pipes and waiting on the child's exit in one
 * poll loop, bounded by an optional limit and cancel flag. remove_tree undoes an install even
 * where an archive left folders read-only.
 */
#include "tools/unpack.h"

#include "core/child_process.h"
#include "core/utf8.h"
#include "shell/http_fetch.h"
#include "tools/manifest.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tw {

namespace fs = std::filesystem;

namespace {

std::string sys_error(int code) { return std::strerror(code); }

std::string invalid(std::string_view why) { return "invalid Zip archive: " + std::string(why); }

std::string zip_reason(zip_t* za) { return zip_error_strerror(zip_get_error(za)); }

// zip_discard frees the handle without writing anything back, which fits an archive opened
// read-only.
struct ZipClose {
  void operator()(zip_t* za) const { zip_discard(za); }
};
struct ZipFileClose {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// The entry name as plain components; none when it is absolute or steps out.
std::optional<std::vector<std::string>> entry_components(std::string_view name) {
  // Refuses an empty name, a leading slash or an embedded NUL; a ".." anywhere is refused even
  // where it would stay inside, while "." and empty parts are dropped. Example: "bin/./ff//x"
  // gives bin, ff, x; "a/../b" gives none; "bin/" gives just bin.
  if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The loop also runs when start equals the size, so a trailing slash yields a last empty part,
  // which is dropped.
  while (start <= name.size()) {
    auto slash = name.find('/', start);
    std::string_view part = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

// A link target stays inside when it is relative, its ".." steps come first, and they climb
// no higher than the link's own folder.
bool link_target_inside(std::string_view target, std::size_t link_depth) {
  // Example: a link at depth 2, as in a/b/link, may point to "../../x" but not "../../../x";
  // "x/../y" is refused because a ".." follows a named part. "." and empty parts are ignored.
  if (target.empty() || target.front() == '/') return false;
  std::size_t ups = 0;
  bool named = false;
  std::size_t start = 0;
  while (start <= target.size()) {
    auto slash = target.find('/', start);
    std::string_view part =
        target.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part == "..") {
      if (named) return false;
      ++ups;
    } else if (!part.empty() && part != ".") {
      named = true;
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return ups <= link_depth;
}

// Creates the folders of `parts` below `base` (all but the last when `leaf_is_file`),
// refusing to pass through anything that is not a real folder.
std::expected<fs::path, std::string> make_parents(const fs::path& base, const std::vector<std::string>& parts,
                                                  std::size_t count, std::string_view name) {
  // Walks the first `count` components with lstat, so an existing link is refused rather than
  // followed; a missing level is made with 0777 before the umask, its final mode set later by
  // extract_zip. Returns base itself when count is 0.
  fs::path at = base;
  for (std::size_t i = 0; i < count; ++i) {
    at /= parts[i];
    struct stat st{};
    if (::lstat(at.c_str(), &st) == 0) {
      if (S_ISLNK(st.st_mode)) return std::unexpected(invalid("entry " + std::string(name) + " goes through a link"));
      if (!S_ISDIR(st.st_mode)) return std::unexpected(invalid("entry " + std::string(name) + " goes through a file"));
      continue;
    }
    if (errno != ENOENT) return std::unexpected(sys_error(errno));
    if (::mkdir(at.c_str(), 0777) != 0) return std::unexpected(sys_error(errno));
  }
  return at;
}

// Reads in 4096-byte chunks and checks the limit after each, so it fails soon after the total
// first exceeds it.
std::expected<std::string, std::string> read_entry(zip_t* za, zip_uint64_t index, std::size_t limit) {
  std::unique_ptr<zip_file_t, ZipFileClose> f(zip_fopen_index(za, index, 0));
  if (!f) return std::unexpected(invalid(zip_reason(za)));
  std::string out;
  char buffer[4096];
  for (;;) {
    zip_int64_t n = zip_fread(f.get(), buffer, sizeof buffer);
    if (n < 0) return std::unexpected(invalid(zip_error_strerror(zip_file_get_error(f.get()))));
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
    if (out.size() > limit) return std::unexpected(invalid("link target too long"));
  }
  return out;
}

// Succeeds only once a read returns zero bytes, so a cut-short copy is never reported done; a
// failed write returns at once, leaving a partial file.
std::expected<void, std::string> copy_entry(zip_t* za, zip_uint64_t index, int fd) {
  std::unique_ptr<zip_file_t, ZipFileClose> f(zip_fopen_index(za, index, 0));
  if (!f) return std::unexpected(invalid(zip_reason(za)));
  std::vector<char> buffer(256 * 1024);
  for (;;) {
    // The reader checks the CRC-32 when it reaches the end and fails the last read.
    zip_int64_t n = zip_fread(f.get(), buffer.data(), buffer.size());
    if (n < 0) return std::unexpected(invalid(zip_error_strerror(zip_file_get_error(f.get()))));
    if (n == 0) return {};
    if (auto written = write_all(fd, std::string_view(buffer.data(), static_cast<std::size_t>(n))); !written)
      return std::unexpected(written.error());
  }
}

std::string trim(std::string_view text) {
  auto is_space = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!text.empty() && is_space(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && is_space(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return std::string(text);
}

// The first executable of that name in the folders of PATH.
std::optional<fs::path> find_on_path(std::string_view name) {
  // An unset PATH falls back to three fixed folders; empty entries, as in "/usr/bin::/bin", are
  // skipped rather than read as the current folder, and the first candidate the process may
  // execute wins.
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!rest.empty()) {
    auto colon = rest.find(':');
    std::string_view folder = rest.substr(0, colon);
    if (!folder.empty()) {
      fs::path candidate = fs::path(std::string(folder)) / std::string(name);
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

}  // namespace

std::expected<void, std::string> extract_zip(const fs::path& archive, const fs::path& destination) {
  int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(sys_error(errno));
  int error = 0;
  std::unique_ptr<zip_t, ZipClose> za(zip_fdopen(fd, ZIP_RDONLY | ZIP_CHECKCONS, &error));
  // On failure zip_fdopen leaves the descriptor with the caller, so it is closed here; on success
  // the archive owns it.
  if (!za) {
    ::close(fd);
    zip_error_t e;
    zip_error_init_with_code(&e, error);
    std::string why = zip_error_strerror(&e);
    zip_error_fini(&e);
    return std::unexpected(invalid(why));
  }
  const fs::path base = destination;
  // Folder entries and their modes, applied only after every entry is written, so a read-only
  // folder cannot block its own contents.
  std::vector<std::pair<fs::path, mode_t>> folders;
  zip_int64_t count = zip_get_num_entries(za.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* raw = zip_get_name(za.get(), index, ZIP_FL_ENC_RAW);
    if (!raw) return std::unexpected(invalid(zip_reason(za.get())));
    std::string name(raw);
    auto parts = entry_components(name);
    if (!parts) return std::unexpected(invalid("unsafe entry name " + name));

    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    // Unix-made entries keep st_mode in the high 16 bits of the external attributes; other
    // systems, or a failed call leaving both at 0, give mode 0 and later defaults.
    zip_file_get_external_attributes(za.get(), index, 0, &opsys, &attributes);
    // Only the permission bits are kept: setuid, setgid and sticky bits from a download are not.
    mode_t mode = opsys == ZIP_OPSYS_UNIX ? static_cast<mode_t>(attributes >> 16) : 0;
    // A trailing slash marks a folder without Unix attributes, but a link needs the Unix link
    // type.
    const bool is_dir = name.back() == '/' || S_ISDIR(mode);
    const bool is_link = !is_dir && S_ISLNK(mode);

    if (is_dir) {
      auto made = make_parents(base, *parts, parts->size(), name);
      if (!made) return std::unexpected(made.error());
      // A name such as "./" has no components and makes nothing; otherwise the folder keeps its
      // permission bits, or 0755 when it has none.
      if (!parts->empty()) folders.emplace_back(*made, (mode & 0777) ? (mode & 0777) : 0755);
      continue;
    }
    // A file entry such as "." or "./." leaves no components and is refused.
    if (parts->empty()) return std::unexpected(invalid("unsafe entry name " + name));
    auto parent = make_parents(base, *parts, parts->size() - 1, name);
    if (!parent) return std::unexpected(parent.error());
    // The entry's folders are made first, so a file listed before its folder entry still has a
    // place to go.
    const fs::path target = *parent / parts->back();

    if (is_link) {
      auto link_to = read_entry(za.get(), index, 4096);
      if (!link_to) return std::unexpected(link_to.error());
      // The depth counts the folders above the link: for "lib/libx.so" it is 1, so "libx.so.1" and
      // "../y" pass and "../../y" is refused.
      if (!link_target_inside(*link_to, parts->size() - 1))
        return std::unexpected(invalid("link " + name + " points outside the archive"));
      struct stat st{};
      // A later entry of the same name replaces a file or link there, never a folder; if the
      // unlink fails, symlink fails and reports it.
      if (::lstat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return std::unexpected(invalid("link " + name + " replaces a folder"));
        ::unlink(target.c_str());
      }
      if (::symlink(link_to->c_str(), target.c_str()) != 0) return std::unexpected(sys_error(errno));
      continue;
    }

    // O_NOFOLLOW: a link left at this name by an earlier entry is never written through.
    int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0) {
      if (errno == ELOOP) return std::unexpected(invalid("entry " + name + " goes through a link"));
      return std::unexpected(sys_error(errno));
    }
    auto copied = copy_entry(za.get(), index, out);
    // Permission bits only, or 0644 when none are given; fchmod acts on the descriptor just
    // written, and only after a good copy.
    const mode_t file_mode = (mode & 0777) ? (mode & 0777) : 0644;
    if (copied && ::fchmod(out, file_mode) != 0) copied = std::unexpected(sys_error(errno));
    ::close(out);
    if (!copied) return std::unexpected(copied.error());
  }
  // Deepest first, so a read-only folder is set after everything inside it.
  std::sort(folders.begin(), folders.end(),
            [](const auto& a, const auto& b) { return a.first.native().size() > b.first.native().size(); });
  // A child folder's path extends its parent's, so ordering by length puts each folder before its
  // parent; the first chmod failure ends the extraction.
  for (const auto& [folder, folder_mode] : folders) {
    if (::chmod(folder.c_str(), folder_mode) != 0) return std::unexpected(sys_error(errno));
  }
  return {};
}

std::expected<void, std::string> extract_archive(const fs::path& archive, std::string_view kind,
                                                 const fs::path& destination) {
  std::error_code ec;
  fs::create_directories(destination, ec);
  if (ec) return std::unexpected(ec.message());
  if (kind == "zip") return extract_zip(archive, destination);
  if (kind == "tar.xz") {
    // tar runs with no time limit; a missing tar is reported with the system's text for ENOENT.
    auto tar = find_on_path("tar");
    if (!tar) return std::unexpected(sys_error(ENOENT));
    ChildRun run = run_child(*tar, {"-xJf", archive.string(), "-C", destination.string()}, std::nullopt);
    if (!run.started) return std::unexpected(run.start_error);
    if (run.status == 0) return {};
    std::string text = trim(lossy_utf8(run.err));
    // At most 300 characters, never cutting one in half.
    std::size_t chars = 0, cut = 0;
    while (cut < text.size() && chars < 300) {
      unsigned char c = static_cast<unsigned char>(text[cut]);
      // The lead byte gives the sequence length. Example: 300 two-byte characters give cut 600;
      // the min below covers a last sequence claiming more bytes than remain.
      cut += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      ++chars;
    }
    return std::unexpected(text.substr(0, std::min(cut, text.size())));
  }
  return std::unexpected("unknown archive kind " + std::string(kind));
}

namespace {

// Owner read, write and search on this folder and every folder below it (links not followed).
void open_up_folders(const fs::path& folder) {
  struct stat st{};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  // Owner rights are added to the bits already set; a failed chmod is ignored, leaving remove_all
  // to report what it cannot delete.
  if ((st.st_mode & S_IRWXU) != S_IRWXU) (void)::chmod(folder.c_str(), (st.st_mode & 07777) | S_IRWXU);
  std::error_code ec;
  // An error reading the folder ends the loop quietly; is_directory follows links, so is_symlink
  // keeps recursion off linked folders.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.is_directory(ec) && !entry.is_symlink(ec)) open_up_folders(entry.path());
  }
}

}  // namespace

std::error_code remove_tree(const fs::path& path) {
  // Deleting an entry needs write and search rights on its folder, so folders are opened up before
  // anything is removed.
  open_up_folders(path);
  std::error_code ec;
  // remove_all deletes links themselves, not their targets, and a missing path gives no error.
  fs::remove_all(path, ec);
  return ec;
}

std::expected<fs::path, std::string> safe_manifest_join(const fs::path& base, std::string_view relative) {
  auto unsafe = [&] { return std::unexpected("unsafe path in the manifest: " + std::string(relative)); };
  if (relative.starts_with("/")) return unsafe();
  std::size_t start = 0;
  bool first = true;
  while (start <= relative.size()) {
    auto slash = relative.find('/', start);
    std::string_view part =
        relative.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!part.empty()) {
      // "." is dropped inside a path but is a component of its own at the start.
      if (part == "." && !first) {
      } else if (part == "." || part == ".." || part.front() == '.') {
        // Any component beginning with a dot is refused, ".." included. Examples: "bin/./ffmpeg"
        // passes; "./bin", "a/../b" and "bin/.x" are refused.
        return unsafe();
      }
      first = false;
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return base / fs::path(std::string(relative));
}

ChildRun run_child(const fs::path& program, const std::vector<std::string>& args,
                   std::optional<std::chrono::milliseconds> limit, const std::atomic<bool>* cancel) {
  ChildRun run;
  SpawnRequest request;
  request.program = program;
  request.args = args;
  // A group of its own lets the kills below reach whatever the child starts.
  request.own_process_group = true;
  auto spawned = spawn_with_pipes(request);
  if (!spawned) {
    run.start_error = spawned.error();
    return run;
  }
  run.started = true;
  // Closing the child's input at once gives it end of file instead of a wait.
  spawned->stdin_fd.reset();
  // The child's exit is waited for in the same poll as its outputs, so a child that closes
  // them and keeps running is still bound by the limit. Without a pidfd the wait falls back
  // to short slices.
  UniqueFd exit_fd(static_cast<int>(::syscall(SYS_pidfd_open, spawned->pid, 0)));
  const auto deadline = limit ? std::optional(std::chrono::steady_clock::now() + *limit) : std::nullopt;
  pollfd fds[3] = {{spawned->stdout_fd.get(), POLLIN, 0},
                   {spawned->stderr_fd.get(), POLLIN, 0},
                   {exit_fd ? exit_fd.get() : -1, POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open_pipes = 2;
  bool exited = false;
  int status = 0;
  char buffer[8192];
  auto reap = [&](int flags) {
    pid_t got;
    while ((got = ::waitpid(spawned->pid, &status, flags)) < 0 && errno == EINTR) {
    }
    if (got == spawned->pid) exited = true;
  };
  while (open_pipes > 0 || !exited) {
    // Cancel is checked before the deadline, so a run past both reports only the cancel.
    if (cancel && cancel->load()) {
      run.cancelled = true;
      break;
    }
    int wait_ms = -1;
    if (deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        run.timed_out = true;
        break;
      }
      // One poll waits at most 60 s, however much of the limit is left.
      wait_ms = static_cast<int>(std::min<long long>(left.count(), 60000));
    }
    // A cancel is an atomic flag with nothing to poll, and a child without a pidfd is looked
    // at now and then: both are checked in slices.
    if ((cancel || (!exited && !exit_fd)) && (wait_ms < 0 || wait_ms > 20)) wait_ms = 20;
    int ready = ::poll(fds, 3, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      // Output past the cap is still read and dropped, so the child never blocks on a full pipe; a
      // sink may exceed 1 MiB by up to 8191 bytes.
      if (n > 0) {
        // Keep the first megabyte: a banner is one line, tar's complaint a few.
        if (sinks[i]->size() < (1u << 20)) sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        fds[i].fd = -1;
        --open_pipes;
      }
    }
    // With a pidfd the child is reaped when it reports; without one, every pass tries a
    // non-blocking reap.
    if (!exited && (!exit_fd || fds[2].revents != 0)) {
      reap(WNOHANG);
      // An exited pidfd stays readable, so it leaves the poll set to keep the loop from spinning.
      if (exited) fds[2].fd = -1;
    }
  }
  // A child still running after a break is killed with its group, then reaped with a blocking
  // wait.
  if (!exited) {
    ::kill(-spawned->pid, SIGKILL);
    reap(0);
  } else if (run.timed_out || run.cancelled) {
    // Whatever it left behind in its group still holds the outputs.
    ::kill(-spawned->pid, SIGKILL);
  }
  // A child that exited but whose run timed out or was cancelled keeps status -1, as does one
  // ended by a signal.
  if (!run.timed_out && !run.cancelled && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

std::chrono::milliseconds banner_time_limit() {
#ifdef TIDEWARDEN_TEST_HOOKS
  // Test builds only: a positive count replaces 30 s; 0, a negative or an unreadable value (atoll
  // gives 0) keeps it.
  if (const char* text = std::getenv("TIDEWARDEN_TEST_BANNER_LIMIT_MS")) {
    const long long ms = std::atoll(text);
    if (ms > 0) return std::chrono::milliseconds(ms);
  }
#endif
  return std::chrono::seconds(30);
}

BannerRun version_banner(const fs::path& program, std::string_view argument, std::chrono::milliseconds limit,
                         const std::atomic<bool>* cancel) {
  ChildRun run = run_child(program, {std::string(argument)}, limit, cancel);
  BannerRun out{std::nullopt, run.timed_out, run.cancelled};
  if (!run.started) return out;
  std::string text = lossy_utf8(run.out.empty() ? run.err : run.out);
  if (text.empty()) return out;
  std::string_view line(text);
  // Example: "tool 1.2\r\nmore" gives "tool 1.2"; output starting with a newline gives an empty
  // banner, not none.
  line = line.substr(0, line.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  out.banner = trim(line);
  return out;
}

std::string BannerRun::shown(std::chrono::milliseconds limit) const {
  std::string text = banner.value_or("");
  if (!timed_out) return text;
  // Example: a 30000 ms limit reads "30 s" and 1500 reads "1500 ms", so banner "abc" becomes "abc
  // (still running after 30 s: stopped)".
  const std::string after = limit.count() % 1000 == 0 ? std::to_string(limit.count() / 1000) + " s"
                                                       : std::to_string(limit.count()) + " ms";
  return text + (text.empty() ? "" : " ") + "(still running after " + after + ": stopped)";
}

std::optional<std::string> run_version_banner(const fs::path& program, std::string_view argument,
                                              std::chrono::milliseconds limit) {
  // A timed-out run gives none even when a first line was read.
  BannerRun run = version_banner(program, argument, limit, nullptr);
  if (run.timed_out) return std::nullopt;
  return run.banner;
}

std::expected<void, std::string> check_chrome_banner(const fs::path& chrome, const std::atomic<bool>* cancel) {
  const auto limit = banner_time_limit();
  BannerRun run = version_banner(chrome, "--version", limit, cancel);
  if (run.cancelled) return std::unexpected(std::string(shell::kCancelledText));
  const auto& banner = run.banner;
  // 25 is the length of the required prefix, so the size test matches what starts_with demands; a
  // timed-out run fails even with a good banner.
  if (!run.timed_out && banner && banner->size() >= 25 && banner->starts_with("Google Chrome for Testing")) return {};
  return std::unexpected("unexpected version banner: " + run.shown(limit));
}

bool chrome_layout_holds(const fs::path& platform_folder) {
  struct stat st{};
  // Both checks use lstat, so a link at either place fails rather than being followed.
  if (::lstat(platform_folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return ::lstat((platform_folder / "chrome").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> chrome_platform_for_target(const std::map<std::string, std::string>& platforms) {
  // A target absent from the map gives none.
  auto it = platforms.find(std::string(kBuildTarget));
  if (it == platforms.end()) return std::nullopt;
  return it->second;
}

}  // namespace tw
