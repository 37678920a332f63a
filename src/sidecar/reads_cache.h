// The reads cache: the last answer of every store read, kept in cache.sqlite in the data
// folder so that a view shows it at once while a fresh read runs. A convenience only:
// a write to it may fail without failing the read that produced it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

namespace tw {

inline constexpr std::size_t kMaxCachedValueBytes = 4194304;

// One saved read: the answer and when it was saved.
struct CachedRead {
  nlohmann::json value;
  std::string at;
};

struct CacheCounts {
  std::uint64_t rows = 0;
  std::uint64_t bytes = 0;  // characters of the saved texts
  std::optional<std::string> oldest;
};

// One SQLite connection behind the reads-cache lock.
class ReadsCache {
 public:
  ~ReadsCache();
  ReadsCache(const ReadsCache&) = delete;
  ReadsCache& operator=(const ReadsCache&) = delete;

  struct Impl;  // the lock over the connection and its prepared statements
  explicit ReadsCache(std::unique_ptr<Impl> impl);
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Prepares a newly opened connection (WAL journal, table, index) and puts it behind its
// lock; on failure the connection is closed and the database's message returned.
std::expected<std::unique_ptr<ReadsCache>, std::string> open_reads_cache(sqlite3* db);

// The set-up's opening: creates the data folder, opens cache.sqlite in it and prepares it;
// when any of that fails, an in-memory database prepared the same way, after one `warn`
// call with the reason. Fails only when the in-memory database fails too.
std::expected<std::unique_ptr<ReadsCache>, std::string> open_reads_cache_in(
    const std::filesystem::path& data_dir, const std::function<void(std::string_view)>& warn);

// project, U+001F, method, U+001F, the arguments as canonical JSON (plain compact JSON when
// they cannot be written canonically).
std::string read_cache_key(std::string_view project, std::string_view method, const nlohmann::json& args);

// Whether a read's answer is saved: an object with a non-null "data" and "ok" true or
// "outcome" "findings".
bool is_cacheable_read(const nlohmann::json& answer);

// Saves (or replaces) a read; values over 4 MiB of JSON text are silently not saved.
std::expected<void, std::string> put_cached_read(ReadsCache& cache, std::string_view project,
                                                 std::string_view method, const nlohmann::json& args,
                                                 const nlohmann::json& value, std::string_view at);

// The saved read of that key; none when there is none or it no longer parses.
std::expected<std::optional<CachedRead>, std::string> get_cached_read(ReadsCache& cache,
                                                                      std::string_view project,
                                                                      std::string_view method,
                                                                      const nlohmann::json& args);

// The same, with the value parsed keeping its saved member order, for answers to the page.
std::expected<std::optional<nlohmann::ordered_json>, std::string> get_cached_read_answer(
    ReadsCache& cache, std::string_view project, std::string_view method, const nlohmann::json& args);

// Deletes reads saved more than keep_days × 86400 seconds before now; 0 keeps all.
// Failures are dropped.
void prune_saved_reads(ReadsCache& cache, std::uint32_t keep_days);
void prune_saved_reads(ReadsCache& cache, std::uint32_t keep_days, std::int64_t now_seconds);

std::expected<void, std::string> drop_project_reads(ReadsCache& cache, std::string_view project);
std::expected<void, std::string> clear_cached_reads(ReadsCache& cache);
std::expected<CacheCounts, std::string> count_cached_reads(ReadsCache& cache);

// The sizes of cache.sqlite, cache.sqlite-wal and cache.sqlite-shm in the data folder;
// a file that cannot be examined counts 0.
std::uint64_t cache_file_bytes(const std::filesystem::path& data_dir);

}  // namespace tw
