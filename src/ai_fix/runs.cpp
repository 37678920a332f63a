#include "ai_fix/runs.h"

#include "ai_fix/finding.h"
#include "core/hex.h"
#include "core/str_cat.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace tw {

namespace {

std::optional<std::string> file_sha256(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    EVP_DigestUpdate(ctx.get(), buffer, static_cast<std::size_t>(in.gcount()));
    if (in.eof()) break;
  }
  if (in.bad()) return std::nullopt;
  std::uint8_t digest[32];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return std::nullopt;
  return to_lower_hex(std::span<const std::uint8_t>(digest, length));
}

// Whether `path`, already free of links, is `real_root` or below it.
bool below(const std::filesystem::path& real_root, const std::filesystem::path& path) {
  const auto rel = path.lexically_relative(real_root);
  return !rel.empty() && *rel.begin() != "..";
}

// Whether `full` lies inside `root`: its folder, with every link resolved, is `root` or
// below it, so removing `full` (the name itself, a link included) cannot reach outside.
bool inside(const std::filesystem::path& root, const std::filesystem::path& full) {
  std::error_code ec;
  const auto real_root = std::filesystem::weakly_canonical(root, ec);
  if (ec) return false;
  const auto real_folder = std::filesystem::weakly_canonical(full.parent_path(), ec);
  if (ec) return false;
  return below(real_root, real_folder);
}

// Whether a failed stat means nothing is there (rather than: it cannot be looked at).
bool is_gone_error(int error) { return error == ENOENT || error == ENOTDIR; }

}  // namespace

std::optional<std::filesystem::path> resolve_inside(const std::filesystem::path& root, std::string_view relative) {
  std::error_code ec;
  const auto real_root = std::filesystem::canonical(root, ec);
  if (ec) return std::nullopt;
  auto real = std::filesystem::canonical(root / relative, ec);
  if (ec || !below(real_root, real)) return std::nullopt;
  return real;
}

std::string path_state(const std::filesystem::path& root, std::string_view relative) {
  struct stat st {};
  const auto full = root / relative;
  // A file in a folder this user may not search is there all the same: only a missing one is absent.
  if (::lstat(full.c_str(), &st) != 0) return is_gone_error(errno) ? "absent" : "other";
  // A link that leads out of the repository (or nowhere) is never followed: "other", like a
  // dangling link, which is still something the user may have made.
  auto real = resolve_inside(root, relative);
  if (!real || ::stat(real->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "other";
  return file_sha256(*real).value_or("other");
}

Guarded<AiFixRuns>& init_ai_fix_runs() {
  static Guarded<AiFixRuns> runs;
  return runs;
}

std::expected<Guarded<AiFixRuns>::Lock, LockPoisoned> lock_ai_fix_runs() {
  return init_ai_fix_runs().lock();
}

std::map<std::string, std::string> record_left_state(const std::string& root, const std::vector<GitChange>& changes) {
  std::map<std::string, std::string> left;
  for (const auto& c : changes) {
    if (is_safe_relative_path(c.path)) left[c.path] = path_state(root, c.path);
  }
  return left;
}

bool store_ai_fix_run(const std::string& id, AiFixRun run) {
  auto runs = lock_ai_fix_runs();
  if (!runs) return false;
  (**runs).insert_or_assign(id, std::move(run));
  return true;
}

std::optional<AiFixRun> take_ai_fix_run(const std::string& id) {
  auto runs = lock_ai_fix_runs();
  if (!runs) return std::nullopt;
  auto it = (**runs).find(id);
  if (it == (**runs).end()) return std::nullopt;
  AiFixRun run = std::move(it->second);
  (**runs).erase(it);
  return run;
}

void return_ai_fix_run(const std::string& id, AiFixRun run) {
  if (auto runs = lock_ai_fix_runs()) (**runs).try_emplace(id, std::move(run));
}

std::expected<std::vector<std::string>, UndoFailure> undo_ai_fix_job(const AiFixRun& run) {
  const std::filesystem::path root(run.root);
  std::vector<std::string> restore, remove;
  for (const auto& c : run.changes) {
    if (!is_safe_relative_path(c.path)) continue;
    (c.status == "A" || c.status == "??" ? remove : restore).push_back(c.path);
  }

  // Edits made after the run belong to the user: checkout and removal would throw them away.
  // A file of the run that is gone already is where undo would put it: no conflict.
  std::vector<std::string> changed;
  for (const auto& list : {&restore, &remove}) {
    for (const auto& p : *list) {
      auto recorded = run.left.find(p);
      const std::string now = path_state(root, p);
      if (list == &remove && now == "absent") continue;
      if (recorded == run.left.end() || recorded->second != now) changed.push_back(p);
    }
  }
  if (!changed.empty()) {
    std::string joined;
    for (const auto& p : changed) joined += (joined.empty() ? "" : ", ") + p;
    return std::unexpected(UndoFailure{"files changed after the AI fix run: " + joined, true});
  }

  if (!restore.empty()) {
    std::vector<std::string> args{"checkout", "HEAD", "--"};
    args.insert(args.end(), restore.begin(), restore.end());
    if (auto done = run_git(root, args); !done) return std::unexpected(UndoFailure{done.error()});
  }
  for (const auto& p : remove) {
    const auto full = root / p;
    struct stat st {};
    if (!inside(root, full)) continue;
    if (::lstat(full.c_str(), &st) != 0) {
      // Passing over a file only because this user cannot look at it would report it undone.
      if (is_gone_error(errno)) continue;
      return std::unexpected(UndoFailure{str_cat(p, ": ", std::strerror(errno))});
    }
    if (S_ISLNK(st.st_mode)) {
      // A link is followed only while it stays inside; one that leads out is removed itself,
      // what it points at never looked at. A dangling link, like a folder, stays.
      std::error_code ec;
      const auto target = std::filesystem::canonical(full, ec);
      if (ec) continue;
      if (resolve_inside(root, p) && (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) continue;
    } else if (!S_ISREG(st.st_mode)) {
      continue;
    }
    if (::unlink(full.c_str()) != 0) return std::unexpected(UndoFailure{str_cat(p, ": ", std::strerror(errno))});
  }
  std::vector<std::string> handled = std::move(restore);
  handled.insert(handled.end(), remove.begin(), remove.end());
  return handled;
}

}  // namespace tw
