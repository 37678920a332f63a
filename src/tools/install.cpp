/*
 * Runs one tool install job. The request is checked and registered with a cancel flag, the
 * manifest is read, and a per-tool lock keeps two installs of one tool apart. Inside a fresh
 * staging folder under the tools folder, ffmpeg archives are downloaded, compared with their
 * manifest digests, unpacked and mapped into a bin folder. Chrome for Testing is found through its
 * JSON endpoint, downloaded and checked for layout and banner. Either way the new files are tried,
 * moved over the installed ones with the old set aside in staging, tried again, and put back on
 * failure.
 */
#include "tools/install.h"

#include "shell/http_fetch.h"
#include "sidecar/job_id.h"
#include "tools/download.h"
#include "tools/unpack.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>
#include <sys/stat.h>

namespace tw {

namespace fs = std::filesystem;

namespace {

std::string sys_text(const std::error_code& ec) { return ec.message(); }

// Compares without regard to case, so an upper-case hex digest in the manifest matches a
// lower-case one from the download; the lengths must match first.
bool same_digest(std::string_view got, std::string_view want) {
  if (got.size() != want.size()) return false;
  for (std::size_t i = 0; i < got.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(got[i])) != std::tolower(static_cast<unsigned char>(want[i])))
      return false;
  return true;
}

std::expected<shell::Url, std::string> parse_manifest_url(std::string_view text) {
  auto url = shell::parse_url(text);
  if (!url) return std::unexpected("relative URL without a base: " + std::string(text));
  return *url;
}

bool is_regular_following_links(const fs::path& path) {
  struct stat st{};
  // Follows links, so a link in the archive naming a regular file passes, while a folder or a
  // dangling link fails.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The entry itself, not what a link names: a link is neither a folder nor a file here.
bool lstat_is(const fs::path& path, mode_t kind) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

// Uses lstat, so a dangling link at the destination still counts and is moved aside before the new
// entry goes in.
bool entry_exists(const fs::path& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

std::expected<void, std::string> move_or_copy(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // A link from the archive is replaced by a copy of the file it names: moved as a link, a
  // relative one would name something else (or nothing) from its new folder, and setting the
  // permission bits would change the file it names.
  if (!lstat_is(from, S_IFLNK)) {
    // A failed rename, for example across file systems, falls through to a copy.
    fs::rename(from, to, ec);
    if (!ec) return {};
  }
  // overwrite_existing lets the copy replace whatever already lies at the destination.
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) return std::unexpected(sys_text(ec));
  return {};
}

// Renames a folder into another folder. Moving a folder to a new parent rewrites its ".."
// entry, which needs write permission on the folder itself: a read-only folder from the
// archive gets it for the move and its own bits back afterwards.
std::expected<void, std::string> move_folder(const fs::path& from, const fs::path& to) {
  struct stat st{};
  if (::lstat(from.c_str(), &st) != 0) return std::unexpected(std::string(std::strerror(errno)));
  // Keeps only the permission bits. For example, 0555 becomes 0755 for the move and 0555 again
  // afterwards.
  const mode_t mode = st.st_mode & 07777;
  // Opened is true only for a folder lacking owner write whose chmod succeeded, so the restore
  // never touches a mode it did not change.
  const bool opened = S_ISDIR(st.st_mode) && !(mode & S_IWUSR) && ::chmod(from.c_str(), mode | S_IWUSR) == 0;
  std::error_code ec;
  fs::rename(from, to, ec);
  // The bits go back onto whichever path now holds the folder: the source if the rename failed,
  // the destination otherwise. A failed restore is ignored.
  if (opened) (void)::chmod((ec ? from : to).c_str(), mode);
  if (ec) return std::unexpected(sys_text(ec));
  return {};
}

// The banner of an ffmpeg that runs, or why it does not.
std::expected<std::string, std::string> ffmpeg_banner(const fs::path& ffmpeg, const InstallContext& c) {
  const auto limit = banner_time_limit();
  BannerRun run = version_banner(ffmpeg, "-version", limit, c.cancel.get());
  // Cancellation is checked first and returns the shared cancelled text, so the job can report it
  // as a cancel rather than an error.
  if (run.cancelled) return std::unexpected(std::string(shell::kCancelledText));
  const auto& banner = run.banner;
  // A time-out, no banner, or text shorter than the 14-character "ffmpeg version" prefix or not
  // starting with it is refused.
  if (run.timed_out || !banner || banner->size() < 14 || !banner->starts_with("ffmpeg version"))
    return std::unexpected("the downloaded ffmpeg does not run: " + run.shown(limit));
  return *banner;
}

std::expected<std::string, std::string> install_ffmpeg(InstallContext& c, DownloadClient& client) {
  auto target = c.manifest.ffmpeg.targets.find(std::string(kBuildTarget));
  if (target == c.manifest.ffmpeg.targets.end())
    return std::unexpected(std::string("no ffmpeg build for this platform in the manifest"));
  const auto& archives = target->second;
  // Total spans all archives, so progress runs across them: with archives of 100 and 50 bytes, 30
  // bytes into the second reports 130 of 150.
  std::uint64_t total = 0;
  for (const auto& a : archives) total += a.size;
  std::uint64_t completed = 0;
  std::error_code ec;
  const fs::path bin = c.staging_dir / "bin";
  fs::create_directories(bin, ec);
  if (ec) return std::unexpected(sys_text(ec));

  for (std::size_t i = 0; i < archives.size(); ++i) {
    const Archive& archive = archives[i];
    auto url = parse_manifest_url(archive.url);
    if (!url) return std::unexpected(url.error());
    // Each archive gets its own index, so none overwrites another, and its manifest kind becomes
    // the extension; the unpacked trees go to u{i} the same way.
    const fs::path file = c.staging_dir / ("a" + std::to_string(i) + "." + archive.kind);
    auto digest = download_to_file(client, *url, file, *c.cancel, [&](std::uint64_t received) {
      emit_tool_progress(c, "download", completed + received, total);
    });
    if (!digest) return std::unexpected(digest.error());
    // After a good download, progress moves to this archive's manifest size, whatever count was
    // received.
    emit_tool_progress(c, "verify", completed + archive.size, total);
    if (!same_digest(*digest, archive.sha256)) {
      // The mismatching file is deleted before the error returns, and the outcome of the removal
      // is not checked.
      fs::remove(file, ec);
      return std::unexpected("checksum mismatch for " + url->path + " (deleted)");
    }
    completed += archive.size;
    emit_tool_progress(c, "unpack", completed, total);
    const fs::path unpacked = c.staging_dir / ("u" + std::to_string(i));
    if (auto done = extract_archive(file, archive.kind, unpacked); !done) return std::unexpected(done.error());
    for (const FileMap& map : archive.files) {
      auto source = safe_manifest_join(unpacked, map.from);
      if (!source) return std::unexpected(source.error());
      auto dest = safe_manifest_join(bin, map.to);
      if (!dest) return std::unexpected(dest.error());
      if (!is_regular_following_links(*source)) return std::unexpected(map.from + " missing in the archive");
      if (auto moved = move_or_copy(*source, *dest); !moved) return std::unexpected(moved.error());
      // Each mapped file's bits are replaced with 0755, so a copied link or an archive file
      // without execute bits can run.
      fs::permissions(*dest, static_cast<fs::perms>(0755), fs::perm_options::replace, ec);
      if (ec) return std::unexpected(sys_text(ec));
    }
    fs::remove(file, ec);
  }

  // ffmpeg is run from staging before anything installed is touched, so a broken build fails while
  // the current install stays in place.
  if (auto banner = ffmpeg_banner(bin / "ffmpeg", c); !banner) return banner;
  emit_tool_progress(c, "install", total, total);

  const fs::path installed = c.tools_dir / "bin";
  fs::create_directories(installed, ec);
  if (ec) return std::unexpected(sys_text(ec));
  std::vector<fs::path> names;
  // Names are gathered first, then each is moved from staging into the installed bin by name.
  for (fs::directory_iterator entries(bin, ec), end; !ec && entries != end; entries.increment(ec))
    names.push_back(entries->path().filename());
  if (ec) return std::unexpected(sys_text(ec));

  // The files they replace are set aside in the staging folder (it goes at the end of the
  // job) and put back when anything below fails: a failed install leaves the earlier one.
  const fs::path previous = c.staging_dir / "previous";
  fs::create_directories(previous, ec);
  if (ec) return std::unexpected(sys_text(ec));
  std::vector<fs::path> set_aside, moved_in;
  // put_back removes what was moved in, then returns what was set aside. This order is needed
  // because a set-aside name may be the same one moved in over it. Errors are ignored.
  auto put_back = [&] {
    std::error_code ignored;
    for (const auto& name : moved_in) fs::remove(installed / name, ignored);
    for (const auto& name : set_aside) fs::rename(previous / name, installed / name, ignored);
  };
  for (const auto& name : names) {
    // Only names that already exist are set aside, so put_back restores exactly those.
    if (entry_exists(installed / name)) {
      fs::rename(installed / name, previous / name, ec);
      if (ec) {
        put_back();
        return std::unexpected(sys_text(ec));
      }
      set_aside.push_back(name);
    }
    fs::rename(bin / name, installed / name, ec);
    if (ec) {
      put_back();
      return std::unexpected(sys_text(ec));
    }
    moved_in.push_back(name);
  }
  // Only what runs from where it now lies counts as installed.
  auto banner = ffmpeg_banner(installed / "ffmpeg", c);
  // If the copy fails to run from its final place, everything is undone and the error is returned
  // as it is.
  if (!banner) put_back();
  return banner;
}

// The member path of a JSON value, each step an object member; none when any is missing.
const nlohmann::json* member_path(const nlohmann::json& root, std::initializer_list<const char*> names) {
  // Returns null as soon as a step meets a non-object or a missing name. For example,
  // channels/x/version on {"channels":{"x":{}}} gives null.
  const nlohmann::json* at = &root;
  for (const char* name : names) {
    if (!at->is_object()) return nullptr;
    auto it = at->find(name);
    if (it == at->end()) return nullptr;
    at = &*it;
  }
  return at;
}

// The download list of the platform; `downloads` sits in the channel's object in the real
// document, at the top in older forms.
std::expected<std::string, std::string> chrome_download_url(const nlohmann::json& doc, const std::string& channel,
                                                            const std::string& platform) {
  const nlohmann::json* list = member_path(doc, {"channels", channel.c_str(), "downloads", "chrome"});
  // Falls back to the top-level list when the channel's entry is missing or is not an array.
  if (!list || !list->is_array()) list = member_path(doc, {"downloads", "chrome"});
  if (list && list->is_array()) {
    for (const auto& item : *list) {
      if (!item.is_object()) continue;
      auto p = item.find("platform");
      // Items that are not objects, or that name another platform, are skipped.
      if (p == item.end() || !p->is_string() || p->get<std::string>() != platform) continue;
      auto url = item.find("url");
      if (url != item.end() && url->is_string()) return url->get<std::string>();
      // The first item for the platform decides: without a string url the search stops and the
      // error is returned, and later items are not tried.
      break;
    }
  }
  return std::unexpected("Chrome for Testing: no download for " + platform);
}

std::expected<std::string, std::string> install_chrome(InstallContext& c, DownloadClient& client) {
  auto platform = chrome_platform_for_target(c.manifest.chrome.platforms);
  if (!platform) return std::unexpected(std::string("Chrome for Testing has no build for this platform"));
  emit_tool_progress(c, "resolve", 0, std::nullopt);
  auto endpoint = parse_manifest_url(c.manifest.chrome.endpoint);
  if (!endpoint) return std::unexpected(endpoint.error());
  // Both the endpoint and the resolved download URL pass is_allowed_download_url before anything
  // is requested from them.
  if (!is_allowed_download_url(*endpoint)) return std::unexpected(std::string("endpoint host not allowed"));
  auto doc = download_json(client, *endpoint, *c.cancel);
  if (!doc) return std::unexpected(doc.error());
  const nlohmann::json* version = member_path(*doc, {"channels", c.manifest.chrome.channel.c_str(), "version"});
  if (!version || !version->is_string())
    return std::unexpected(std::string("Chrome for Testing: no version in the endpoint answer"));
  const std::string version_text = version->get<std::string>();
  auto url_text = chrome_download_url(*doc, c.manifest.chrome.channel, *platform);
  if (!url_text) return std::unexpected(url_text.error());
  auto url = parse_manifest_url(*url_text);
  if (!url) return std::unexpected(url.error());
  if (!is_allowed_download_url(*url))
    return std::unexpected("Chrome for Testing: unexpected download host " +
                           (url->host && !url->host->empty() ? *url->host : std::string("?")));

  // Total may be empty when no length is announced. Progress then carries a null total, and the
  // later stages report 0 received.
  std::optional<std::uint64_t> total = announced_length(client, *url, *c.cancel);
  const fs::path zip = c.staging_dir / "chrome.zip";
  auto digest = download_to_file(client, *url, zip, *c.cancel, [&](std::uint64_t received) {
    emit_tool_progress(c, "download", received, total, version_text);
  });
  if (!digest) return std::unexpected(digest.error());
  const std::uint64_t shown = total.value_or(0);
  emit_tool_progress(c, "unpack", shown, total);
  const fs::path unpacked = c.staging_dir / "u";
  if (auto done = extract_archive(zip, "zip", unpacked); !done) return std::unexpected(done.error());
  std::error_code ec;
  fs::remove(zip, ec);
  // The zip is expected to hold a folder chrome-{platform}, so platform "p" gives chrome-p.
  // chrome_layout_holds decides whether it is usable.
  const fs::path folder = unpacked / ("chrome-" + *platform);
  if (!chrome_layout_holds(folder)) return std::unexpected(std::string(kChromeLayoutRefused));
  emit_tool_progress(c, "verify", shown, total);
  // The banner is checked here in staging, and again after the move.
  if (auto checked = check_chrome_banner(folder / "chrome", c.cancel.get()); !checked)
    return std::unexpected(checked.error());
  emit_tool_progress(c, "install", shown, total);

  // The installed copy is set aside in the staging folder (it goes at the end of the job),
  // not deleted, until the new one has passed its checks in its final place.
  const fs::path installed = c.tools_dir / "chrome";
  const fs::path previous = c.staging_dir / "previous";
  // entry_exists uses lstat, so even a dangling link at tools/chrome is set aside.
  const bool had_previous = entry_exists(installed);
  if (had_previous) {
    if (auto aside = move_folder(installed, previous); !aside) return std::unexpected(aside.error());
  }
  auto put_back = [&] {
    (void)remove_tree(installed);
    if (had_previous) (void)move_folder(previous, installed);
  };
  if (auto moved = move_folder(folder, installed); !moved) {
    // If the move in fails, nothing new is in place, so only the old copy is restored, without
    // removing anything.
    if (had_previous) (void)move_folder(previous, installed);
    return std::unexpected(moved.error());
  }
  if (!chrome_layout_holds(installed)) {
    put_back();
    return std::unexpected(std::string(kChromeLayoutRefused));
  }
  if (auto checked = check_chrome_banner(installed / "chrome", c.cancel.get()); !checked) {
    put_back();
    return std::unexpected(checked.error());
  }
  return "Chrome for Testing " + version_text;
}

// Jobs for the same tool take turns, so two never share tools/bin or tools/chrome.
std::mutex& tool_turn(std::string_view tool) {
  // Any name other than ffmpeg shares chrome's lock; tools_install_body admits only these two
  // names.
  static std::mutex ffmpeg, chrome;
  return tool == "ffmpeg" ? ffmpeg : chrome;
}

}  // namespace

nlohmann::ordered_json tool_progress(std::string_view job, std::string_view tool, std::string_view stage,
                                     std::uint64_t received, std::optional<std::uint64_t> total,
                                     std::optional<std::string> message) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["job"] = job;
  out["tool"] = tool;
  out["stage"] = stage;
  out["received"] = received;
  // A missing total is written as JSON null, so the key is always present.
  out["total"] = total ? nlohmann::ordered_json(*total) : nlohmann::ordered_json(nullptr);
  if (message) out["message"] = *message;
  return out;
}

void emit_tool_progress(const InstallContext& context, std::string_view stage, std::uint64_t received,
                        std::optional<std::uint64_t> total, std::optional<std::string> message) {
  if (!context.emit) return;
  try {
    // Emission failures are swallowed so that reporting never ends an install.
    context.emit(tool_progress(context.job, context.tool, stage, received, total, std::move(message)));
  } catch (...) {
    // A failed emission is ignored.
  }
}

std::expected<CancelFlag, std::string> register_download_job(Guarded<DownloadJobs>& jobs, std::string_view job) {
  auto held = jobs.lock();
  if (!held) return std::unexpected(std::string("jobs poisoned"));
  // The job id is the key, so a second request with the same id is refused while the first is
  // registered.
  if ((*held)->contains(std::string(job))) return std::unexpected(std::string("this download is already running"));
  auto flag = std::make_shared<std::atomic<bool>>(false);
  (*held)->emplace(std::string(job), flag);
  return flag;
}

bool cancel_download_job(Guarded<DownloadJobs>& jobs, std::string_view job) {
  auto held = jobs.lock();
  if (!held) return false;
  auto it = (*held)->find(std::string(job));
  if (it == (*held)->end()) return false;
  // Only the flag is set; the entry stays until the job's own deregistration removes it.
  it->second->store(true);
  return true;
}

std::expected<std::string, std::string> install_tool(InstallContext& context) {
  auto client = build_download_client();
  if (!client) return std::unexpected(client.error());
  // Any name other than ffmpeg takes the Chrome path.
  if (context.tool == "ffmpeg") return install_ffmpeg(context, **client);
  return install_chrome(context, **client);
}

fs::path staging_folder(const fs::path& tools_dir, std::string_view job) {
  // The job id is part of the name, so each job gets its own folder: job "j1" gives .staging-j1.
  return tools_dir / (".staging-" + std::string(job));
}

void abandon_download_jobs(Guarded<DownloadJobs>& jobs, const fs::path& tools_dir, std::chrono::milliseconds wait) {
  std::vector<std::string> running;
  {
    auto held = jobs.lock();
    if (!held) return;
    // Flags are set and names copied while the lock is held. The lock is then released so the jobs
    // can deregister.
    for (const auto& [job, cancel] : **held) {
      cancel->store(true);
      running.push_back(job);
    }
  }
  if (running.empty()) return;
  // A cancelled job ends at its next download chunk or at once in a banner run, and removes
  // its own staging folder before it leaves the registry.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    {
      auto held = jobs.lock();
      if (!held) break;
      // Each round drops the jobs no longer registered, and a poisoned lock ends the wait.
      std::erase_if(running, [&](const std::string& job) { return !(*held)->contains(job); });
    }
    if (running.empty() || std::chrono::steady_clock::now() >= deadline) break;
    // Polls every 10 ms until all jobs have left or the wait runs out.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Staging folders of jobs still registered are removed here; their registry entries stay.
  for (const auto& job : running) (void)remove_tree(staging_folder(tools_dir, job));
}

std::expected<std::string, std::string> tools_install_body(const ToolsInstallDeps& deps, std::string_view tool,
                                                           std::string_view job) {
  // The id must be 1 to 64 characters and pass is_valid_job_id, since it becomes part of a folder
  // name.
  if (job.empty() || job.size() > 64 || !is_valid_job_id(job) || (tool != "ffmpeg" && tool != "chrome"))
    return std::unexpected(std::string("bad tool or job"));
  // Registration comes before any file-system work, so a duplicate id is refused with nothing
  // touched.
  auto flag = register_download_job(deps.jobs, job);
  if (!flag) return std::unexpected(flag.error());

  // The entry leaves the registry on every path, the staging folder too once it exists.
  struct Deregister {
    Guarded<DownloadJobs>& jobs;
    std::string job;
    bool armed = true;
    // now() acts at most once, whether it is called directly or from the destructor.
    void now() {
      if (!armed) return;
      armed = false;
      if (auto held = jobs.lock()) (*held)->erase(job);
    }
    ~Deregister() { now(); }
  } deregister{deps.jobs, std::string(job)};

  auto manifest = deps.manifest();
  if (!manifest) return std::unexpected(manifest.error());

  // The lock is taken after registration, so a second job for the same tool waits here while
  // already registered and cancellable.
  std::unique_lock turn(tool_turn(tool));
  InstallContext context{std::string(job), std::string(tool), *flag, deps.data_dir / "tools",
                         staging_folder(deps.data_dir / "tools", job), std::move(*manifest), deps.emit};
  std::error_code ec;
  (void)remove_tree(context.staging_dir);
  fs::create_directories(context.staging_dir, ec);
  if (ec) return std::unexpected(sys_text(ec));

  struct Staging {
    fs::path dir;
    bool armed = true;
    void now() {
      if (!armed) return;
      armed = false;
      (void)remove_tree(dir);
    }
    ~Staging() { now(); }
  } staging{context.staging_dir};

  std::expected<std::string, std::string> outcome;
  // Exceptions become the error text, so the clean-up and the final event below still run.
  try {
    outcome = install_tool(context);
  } catch (const std::exception& e) {
    outcome = std::unexpected(std::string(e.what()));
  }
  // Staging, including the set-aside previous install, is removed before the lock is released, so
  // the next job for this tool never meets this job's leftovers.
  staging.now();
  turn.unlock();

  // The final event is "done" with the success text, "cancelled" when the error equals the shared
  // cancelled text, or "error" with its text otherwise.
  if (outcome) emit_tool_progress(context, "done", 0, std::nullopt, *outcome);
  else if (outcome.error() == shell::kCancelledText) emit_tool_progress(context, "cancelled", 0, std::nullopt);
  else emit_tool_progress(context, "error", 0, std::nullopt, outcome.error());
  // The entry leaves the registry only after staging is gone, which lets abandon_download_jobs
  // treat a vanished job as cleaned up.
  deregister.now();
  // The sidecar is stopped only after a successful install.
  if (outcome && deps.stop_sidecar) deps.stop_sidecar();
  return outcome;
}

}  // namespace tw
