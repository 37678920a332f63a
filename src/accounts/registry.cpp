/*
 * Reads, merges and rewrites the registry file that lists app folders. read_registry_document
 * sorts the file into missing, unreadable or readable, and write_registry_file refuses to write
 * over an unreadable one, so entries it could not parse are never lost. merge_registry_projects
 * puts the workspace's folders first and keeps the file's other entries. sync_registry_projects
 * wraps the merge: it logs a failure and records, in a process-wide map under behind_mutex, the
 * removed paths the file still lists, so a later sync still drops them. The ignore flags are
 * written only after a merge succeeds.
 */
#include "accounts/registry.h"

#include "accounts/ignored.h"
#include "app/logs.h"
#include "core/hex.h"
#include "core/ids.h"
#include "core/pretty_json.h"
#include "core/text.h"
#include "core/utf8.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <system_error>

namespace tw {

namespace {

using nlohmann::json;

// Turns an errno value into the system's message text, which every failing file call here uses as
// its error string.
std::string system_text(int error) { return std::generic_category().message(error); }


// The fallback display name of a folder is its last component after trailing slashes are dropped,
// passed through lossy_utf8. For example "/home/u/Notes/" gives "Notes", while "/" and "/a/.."
// give "App".
std::string last_component_name(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  auto slash = path.rfind('/');
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return "App";
  return lossy_utf8(last);
}

// The file's whole text, or why it could not be read; none when it does not exist.
std::expected<std::optional<std::string>, std::string> read_whole(const std::filesystem::path& file) {
  // Only ENOENT means a missing file. Any other open failure, such as EACCES, is an error, so the
  // caller treats the file as unreadable rather than absent and will not write over it.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return std::unexpected(system_text(errno));
  }
  std::string text;
  // The file is read in chunks until read returns 0, so its size is never needed up front.
  std::array<char, 65536> buffer;
  for (;;) {
    ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      // An interrupted read is retried rather than reported.
      if (errno == EINTR) continue;
      // errno is saved before close, since close may overwrite it.
      int error = errno;
      ::close(fd);
      return std::unexpected(system_text(error));
    }
    if (got == 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(got));
  }
  ::close(fd);
  return std::optional<std::string>(std::move(text));
}

// The removed folder paths that a failed merge could not take out of one registry file, kept
// without duplicates by note_registry_behind.
struct BehindRecord {
  std::vector<std::string> removed;
};

// Guards the map below; each of the three functions that touch behind_files takes this lock first.
std::mutex behind_mutex;
std::map<std::string, BehindRecord>& behind_files() {
  // A function-local static keyed by the registry path's string form, so each registry file has
  // its own record for the life of the process.
  static std::map<std::string, BehindRecord> files;
  return files;
}

}  // namespace

RegistryDocument read_registry_document(const std::filesystem::path& registry) {
  RegistryDocument doc;
  auto text = read_whole(registry);
  if (!text) {
    doc.state = RegistryDocument::State::unreadable;
    doc.reason = text.error();
    return doc;
  }
  // A missing file keeps the default state, missing, with an empty root.
  if (!*text) return doc;
  // The bytes are checked before parsing, so invalid UTF-8 gets its own reason rather than "not
  // JSON".
  if (!is_valid_utf8(**text)) {
    doc.state = RegistryDocument::State::unreadable;
    doc.reason = "not UTF-8 text";
    return doc;
  }
  // Numbers keep their written form: the tool's entries come back exactly as it wrote them.
  std::optional<json> parsed = parse_json_keeping_numbers(**text);
  if (!parsed) {
    doc.state = RegistryDocument::State::unreadable;
    doc.reason = "not JSON";
    return doc;
  }
  json root = std::move(*parsed);
  // A valid JSON array or scalar still counts as unreadable, since a rewrite would discard it.
  if (!root.is_object()) {
    doc.state = RegistryDocument::State::unreadable;
    doc.reason = "not a JSON object";
    return doc;
  }
  doc.state = RegistryDocument::State::readable;
  doc.root = std::move(root);
  return doc;
}

std::vector<RegistryEntry> registry_entries_of(const json& root) {
  std::vector<RegistryEntry> entries;
  if (!root.is_object()) return entries;
  auto projects = root.find("projects");
  if (projects == root.end() || !projects->is_array()) return entries;
  std::set<std::string> paths;
  std::set<std::string> ids;
  for (const json& element : *projects) {
    if (!element.is_object()) continue;
    auto path = element.find("path");
    if (path == element.end() || !path->is_string()) continue;
    const std::string& path_text = path->get_ref<const std::string&>();
    // Only absolute paths count, and the first entry with a given path wins. A later entry
    // repeating "/a" is skipped entirely, including its id.
    if (path_text.empty() || path_text.front() != '/' || paths.contains(path_text)) continue;
    RegistryEntry entry;
    entry.path = path_text;
    auto id = element.find("id");
    // A file id is kept only when is_record_id accepts it and no earlier kept entry used it. For
    // example, if two entries share id "x", the first keeps "x" and the second gets
    // registry_project_id of its path.
    if (id != element.end() && id->is_string() && is_record_id(id->get_ref<const std::string&>()) &&
        !ids.contains(id->get_ref<const std::string&>())) {
      entry.id = id->get<std::string>();
    } else {
      entry.id = registry_project_id(path_text);
    }
    auto name = element.find("name");
    // A name made only of white space counts as missing, so the folder's last component is used
    // instead.
    if (name != element.end() && name->is_string() && !trim_white_space(name->get_ref<const std::string&>()).empty()) {
      entry.name = name->get<std::string>();
    } else {
      entry.name = last_component_name(path_text);
    }
    auto added = element.find("added");
    if (added != element.end() && added->is_string()) entry.added = added->get<std::string>();
    // Path and id are recorded only after the entry is accepted, so skipped elements reserve
    // neither.
    paths.insert(entry.path);
    ids.insert(entry.id);
    entries.push_back(std::move(entry));
  }
  return entries;
}

// An unreadable file reads as an empty list, not none, so a caller cannot mistake it for a missing
// file.
std::optional<std::vector<RegistryEntry>> read_registry_projects(const std::filesystem::path& registry) {
  RegistryDocument doc = read_registry_document(registry);
  switch (doc.state) {
    case RegistryDocument::State::missing:
      return std::nullopt;
    case RegistryDocument::State::unreadable:
      return std::vector<RegistryEntry>();
    case RegistryDocument::State::readable:
      break;
  }
  return registry_entries_of(doc.root);
}

std::string registry_project_id(std::string_view path) {
  const std::string input = "project:" + std::string(path);
  std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  EVP_Digest(input.data(), input.size(), digest.data(), &size, EVP_sha256(), nullptr);
  return to_lower_hex(std::span<const std::uint8_t>(digest.data(), 8));
}

std::vector<RegistryEntry> registry_entries_from_projects(const std::vector<Project>& projects) {
  std::vector<RegistryEntry> entries;
  entries.reserve(projects.size());
  // Only id, path, name and added reach the file; the project's other fields do not.
  for (const Project& p : projects) entries.push_back(RegistryEntry{p.id, p.path, p.name, p.added});
  return entries;
}

std::string registry_layout_text(const json& root) {
  return write_json_pretty(root) + "\n";
}

std::expected<void, std::string> replace_registry_file(const std::filesystem::path& registry,
                                                       const std::string& bytes) {
  std::filesystem::path temporary = registry;
  // The temporary name carries the process id, so projects.json becomes projects.tmp-1234 for pid
  // 1234. This way two processes do not write the same temporary file.
  temporary.replace_extension(".tmp-" + std::to_string(::getpid()));
  // O_TRUNC empties a leftover temporary with the same name. Mode 0666 is narrowed by the umask.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(system_text(errno));
  std::size_t done = 0;
  // write may take fewer bytes than asked, so the loop continues from done until every byte is
  // out.
  while (done < bytes.size()) {
    ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(fd);
      return std::unexpected(system_text(error));
    }
    done += static_cast<std::size_t>(wrote);
  }
  // A close failure is reported before the rename, so the temporary does not replace the file.
  if (::close(fd) != 0) return std::unexpected(system_text(errno));
  // rename swaps the file in one step on the same file system, so a reader sees the old content or
  // the new, never a mix.
  if (::rename(temporary.c_str(), registry.c_str()) != 0) return std::unexpected(system_text(errno));
  return {};
}

std::expected<void, std::string> write_registry_file(const std::filesystem::path& registry,
                                                     const std::vector<RegistryEntry>& entries) {
  // Parent folders are created first, so the first write into a fresh data folder can succeed.
  if (registry.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(registry.parent_path(), ec);
    if (ec) return std::unexpected(ec.message());
  }
  // The old file is read once: its store apps and flags are what must survive the rewrite.
  RegistryDocument old = read_registry_document(registry);
  // An unreadable file is left untouched, because a rewrite would drop the entries that could not
  // be parsed.
  if (old.state == RegistryDocument::State::unreadable) {
    return std::unexpected(registry.filename().string() + " cannot be read (" + old.reason +
                           "), so it is left as it is");
  }
  json root = json::object();
  // The rewrite keeps only version, projects and storeApps; any other top-level member of the old
  // file is not carried over.
  root["version"] = 1;
  json projects = json::array();
  const json* old_projects = nullptr;
  if (old.state == RegistryDocument::State::readable) {
    auto it = old.root.find("projects");
    if (it != old.root.end() && it->is_array()) old_projects = &*it;
  }
  for (const RegistryEntry& entry : entries) {
    json object = {{"id", entry.id}, {"path", entry.path}, {"name", entry.name}, {"added", entry.added}};
    // For each entry, the first old element with the same path supplies its ignored member,
    // whatever its type. An entry with no match gets none.
    if (old_projects) {
      for (const json& before : *old_projects) {
        if (!before.is_object()) continue;
        auto path = before.find("path");
        if (path == before.end() || !path->is_string() || path->get_ref<const std::string&>() != entry.path)
          continue;
        if (auto ignored = before.find("ignored"); ignored != before.end()) object["ignored"] = *ignored;
        break;
      }
    }
    projects.push_back(std::move(object));
  }
  root["projects"] = std::move(projects);
  if (old.state == RegistryDocument::State::readable) {
    // storeApps is kept only when it is a non-empty array.
    auto store_apps = old.root.find("storeApps");
    if (store_apps != old.root.end() && store_apps->is_array() && !store_apps->empty())
      root["storeApps"] = *store_apps;
  }
  return replace_registry_file(registry, registry_layout_text(root));
}

std::expected<void, std::string> merge_registry_projects(const std::filesystem::path& registry,
                                                         const std::vector<Project>& projects,
                                                         const std::vector<std::string>& removed_paths) {
  std::vector<RegistryEntry> merged = registry_entries_from_projects(projects);
  // own marks where the workspace's entries end. File entries are matched only against these, not
  // against file entries appended earlier in the loop, because registry_entries_of has already
  // dropped repeated paths and ids.
  const std::size_t own = merged.size();
  // A missing or unreadable file adds nothing here, and the write that follows still refuses to
  // replace an unreadable one.
  if (auto file = read_registry_projects(registry)) {
    for (RegistryEntry& entry : *file) {
      bool known = std::any_of(merged.begin(), merged.begin() + static_cast<std::ptrdiff_t>(own),
                               [&](const RegistryEntry& e) { return e.path == entry.path || e.id == entry.id; });
      if (known) continue;
      // Removed paths are skipped, so a folder removed in the host does not come back from the
      // file.
      if (std::find(removed_paths.begin(), removed_paths.end(), entry.path) != removed_paths.end()) continue;
      merged.push_back(std::move(entry));
    }
  }
  return write_registry_file(registry, merged);
}

void sync_registry_projects(const std::filesystem::path& registry, const Workspace& workspace,
                            const std::vector<std::string>& removed_paths) {
  // Paths removed earlier while the file could not be written are still listed in it.
  std::vector<std::string> removed = removed_paths;
  // The paths of an earlier failed write are added, so a path removed then is still dropped now.
  if (auto pending = registry_behind(registry)) removed.insert(removed.end(), pending->begin(), pending->end());
  if (auto merged = merge_registry_projects(registry, workspace.projects, removed); !merged) {
    // The whole list, old and new paths together, is remembered, so the next sync retries all of
    // them.
    note_registry_behind(registry, removed);
    log_host("warn", "app folder list not written: " + merged.error());
    return;
  }
  // The record is cleared only after a successful write, once the file no longer lists those
  // paths.
  clear_registry_behind(registry);
  // Flags are carried over by path only: a located folder would lose its own.
  if (auto flags = write_ignored_to_registry(workspace, registry); !flags)
    log_host("warn", "ignored apps not written to the app list: " + flags.error());
}

void note_registry_behind(const std::filesystem::path& registry, const std::vector<std::string>& removed_paths) {
  std::lock_guard lock(behind_mutex);
  // operator[] creates the record on first use, so even an empty list marks the file as behind.
  auto& record = behind_files()[registry.string()];
  for (const auto& path : removed_paths) {
    if (std::find(record.removed.begin(), record.removed.end(), path) == record.removed.end())
      record.removed.push_back(path);
  }
}

std::optional<std::vector<std::string>> registry_behind(const std::filesystem::path& registry) {
  std::lock_guard lock(behind_mutex);
  auto it = behind_files().find(registry.string());
  if (it == behind_files().end()) return std::nullopt;
  // A copy is returned, so it stays usable after the lock is released.
  return it->second.removed;
}

void clear_registry_behind(const std::filesystem::path& registry) {
  std::lock_guard lock(behind_mutex);
  behind_files().erase(registry.string());
}

}  // namespace tw
