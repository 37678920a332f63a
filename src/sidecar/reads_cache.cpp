/*
 * Keeps sidecar read answers in an SQLite table keyed by project, method and canonical args.
 * open_reads_cache runs the schema and prepares every statement once on a Connection, which sits
 * behind a Guarded lock. Each operation takes that lock, binds into one prepared statement, steps
 * it and resets it through Use. open_reads_cache_in opens cache.sqlite in the data folder and
 * falls back to an in-memory database if that fails. Values are stored as compact JSON text with
 * the time they were read; pruning, dropping a project and counting all work on the same table.
 */
#include "sidecar/reads_cache.h"

#include "core/canonical_json.h"
#include "core/guarded.h"
#include "core/timefmt.h"

#include <sqlite3.h>
#include <system_error>

namespace tw {

namespace {

// WAL journaling; the project index serves the per-project delete.
constexpr const char* kSchema =
    "PRAGMA journal_mode=WAL;"
    "CREATE TABLE IF NOT EXISTS reads ("
    "key TEXT PRIMARY KEY, "
    "project TEXT NOT NULL, "
    "method TEXT NOT NULL, "
    "value TEXT NOT NULL, "
    "at TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS reads_project ON reads(project);";

// A repeated key keeps its project and method and replaces the value and time.
constexpr const char* kUpsert =
    "INSERT INTO reads(key, project, method, value, at) VALUES (?1, ?2, ?3, ?4, ?5)\n"
    "             ON CONFLICT(key) DO UPDATE SET value = excluded.value, at = excluded.at";
constexpr const char* kSelect = "SELECT value, at FROM reads WHERE key = ?1";
// Compares the stored at text with the cutoff text as strings.
constexpr const char* kPrune = "DELETE FROM reads WHERE at < ?1";
constexpr const char* kDropProject = "DELETE FROM reads WHERE project = ?1";
constexpr const char* kClear = "DELETE FROM reads";
// COALESCE makes the byte sum 0 on an empty table; MIN(at) is then NULL.
constexpr const char* kCounts = "SELECT COUNT(*), COALESCE(SUM(LENGTH(value)), 0), MIN(at) FROM reads";

constexpr const char* kPoisoned = "cache poisoned";

struct StatementDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// The connection with its statements, prepared once.
struct Connection {
  sqlite3* db = nullptr;
  Statement upsert, select, prune, drop_project, clear, counts;

  explicit Connection(sqlite3* handle) : db(handle) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  // Every statement is finalized before the close, so sqlite3_close_v2 can close the database at
  // once instead of leaving it open until they go.
  ~Connection() {
    upsert.reset();
    select.reset();
    prune.reset();
    drop_project.reset();
    clear.reset();
    counts.reset();
    sqlite3_close_v2(db);
  }

  std::string error() const { return sqlite3_errmsg(db); }
};

// Resets a statement after use, whatever happened.
struct Use {
  sqlite3_stmt* s;
  // Clearing the bindings also drops the pointers bind_text left in the statement, which refer to
  // the caller's strings.
  ~Use() {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
};

void bind_text(sqlite3_stmt* s, int index, std::string_view text) {
  // SQLITE_STATIC makes SQLite keep the pointer instead of copying, so the text must live until
  // the statement is stepped and reset; every caller keeps its strings alive until then.
  sqlite3_bind_text64(s, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

std::string column_text(sqlite3_stmt* s, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
  // A NULL column gives an empty string; the length comes from sqlite3_column_bytes, so embedded
  // NUL bytes are kept.
  return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, column))) : std::string();
}

std::string compact(const nlohmann::json& value) {
  // No indentation, and invalid UTF-8 is replaced instead of throwing.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Runs a statement that returns no rows; the database's message on failure.
std::expected<void, std::string> run_to_end(Connection& c, sqlite3_stmt* s) {
  Use use{s};
  // Anything but SQLITE_DONE, including a returned row, reports the connection's last error
  // message.
  if (sqlite3_step(s) != SQLITE_DONE) return std::unexpected(c.error());
  return {};
}

}  // namespace

struct ReadsCache::Impl {
  Guarded<std::unique_ptr<Connection>> connection;
};

namespace {

// The reads-cache lock: the connection, or "cache poisoned".
std::expected<Guarded<std::unique_ptr<Connection>>::Lock, std::string> lock(ReadsCache& cache) {
  auto access = cache.impl().connection.lock();
  // A lock that cannot be taken is reported as "cache poisoned".
  if (!access) return std::unexpected(std::string(kPoisoned));
  return std::move(*access);
}

// The saved value text and time of a key.
std::expected<std::optional<std::pair<std::string, std::string>>, std::string> select_row(
    ReadsCache& cache, std::string_view project, std::string_view method, const nlohmann::json& args) {
  auto locked = lock(cache);
  if (!locked) return std::unexpected(locked.error());
  Connection& c = ***locked;
  // Built by read_cache_key exactly as put_cached_read builds it.
  std::string key = read_cache_key(project, method, args);
  Use use{c.select.get()};
  bind_text(c.select.get(), 1, key);
  int rc = sqlite3_step(c.select.get());
  // No row is a miss, not an error.
  if (rc == SQLITE_DONE) return std::nullopt;
  if (rc != SQLITE_ROW) return std::unexpected(c.error());
  return std::pair{column_text(c.select.get(), 0), column_text(c.select.get(), 1)};
}

}  // namespace

ReadsCache::ReadsCache(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ReadsCache::~ReadsCache() = default;

std::expected<std::unique_ptr<ReadsCache>, std::string> open_reads_cache(sqlite3* db) {
  auto connection = std::make_unique<Connection>(db);  // closes the database on every failure
  if (sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK)
    return std::unexpected(connection->error());
  struct {
    Statement* slot;
    const char* sql;
  } statements[] = {
      {&connection->upsert, kUpsert}, {&connection->select, kSelect},
      {&connection->prune, kPrune},   {&connection->drop_project, kDropProject},
      {&connection->clear, kClear},   {&connection->counts, kCounts},
  };
  for (auto& [slot, sql] : statements) {
    sqlite3_stmt* stmt = nullptr;
    // SQLITE_PREPARE_PERSISTENT tells SQLite the statement is kept and reused; on failure the
    // database is closed by the connection's destructor.
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
      sqlite3_finalize(stmt);
      return std::unexpected(connection->error());
    }
    slot->reset(stmt);
  }
  auto impl = std::make_unique<ReadsCache::Impl>();
  **impl->connection.lock() = std::move(connection);
  return std::make_unique<ReadsCache>(std::move(impl));
}

namespace {

std::expected<std::unique_ptr<ReadsCache>, std::string> open_database(const std::string& name) {
  sqlite3* db = nullptr;
  // A failed open can still hand back a handle; its message is preferred, and the handle is closed
  // either way.
  int rc = sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    std::string error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    return std::unexpected(error);
  }
  return open_reads_cache(db);
}

}  // namespace

std::expected<std::unique_ptr<ReadsCache>, std::string> open_reads_cache_in(
    const std::filesystem::path& data_dir, const std::function<void(std::string_view)>& warn) {
  std::string failure;
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  if (ec) {
    failure = ec.message();
  } else {
    // A missing folder, a file that will not open, or a failing schema or statement all lead to
    // the in-memory fallback.
    auto opened = open_database((data_dir / "cache.sqlite").string());
    if (opened) return opened;
    failure = opened.error();
  }
  if (warn)
    warn("cache.sqlite could not be opened (" + failure +
         "); reads are kept in memory until the program ends");
  // The in-memory result is returned as it is, failure included, and its rows end with the
  // program.
  return open_database(":memory:");
}

std::string read_cache_key(std::string_view project, std::string_view method, const nlohmann::json& args) {
  auto canonical = canonical_json(args);
  std::string key;
  key.reserve(project.size() + method.size() + 2 + (canonical ? canonical->size() : 16));
  key.append(project);
  // The parts are joined by the 0x1f unit separator; args use canonical_json, or compact text when
  // that fails.
  key += '\x1f';
  key.append(method);
  key += '\x1f';
  key += canonical ? *canonical : compact(args);
  return key;
}

// Needs an object with a non-null data member plus either ok true or outcome "findings":
// {"ok":false,"outcome":"findings","data":1} is cached, {"ok":true,"data":null} is not.
bool is_cacheable_read(const nlohmann::json& answer) {
  if (!answer.is_object()) return false;
  auto data = answer.find("data");
  if (data == answer.end() || data->is_null()) return false;
  auto ok = answer.find("ok");
  if (ok != answer.end() && ok->is_boolean() && ok->get<bool>()) return true;
  auto outcome = answer.find("outcome");
  return outcome != answer.end() && outcome->is_string() &&
         outcome->get_ref<const std::string&>() == "findings";
}

std::expected<void, std::string> put_cached_read(ReadsCache& cache, std::string_view project,
                                                 std::string_view method, const nlohmann::json& args,
                                                 const nlohmann::json& value, std::string_view at) {
  std::string text = compact(value);
  // A value over kMaxCachedValueBytes is skipped and reported as success; the size is measured
  // before the lock is taken.
  if (text.size() > kMaxCachedValueBytes) return {};
  auto locked = lock(cache);
  if (!locked) return std::unexpected(locked.error());
  Connection& c = ***locked;
  std::string key = read_cache_key(project, method, args);
  sqlite3_stmt* s = c.upsert.get();
  bind_text(s, 1, key);
  bind_text(s, 2, project);
  bind_text(s, 3, method);
  bind_text(s, 4, text);
  bind_text(s, 5, at);
  return run_to_end(c, s);
}

std::expected<std::optional<CachedRead>, std::string> get_cached_read(ReadsCache& cache,
                                                                      std::string_view project,
                                                                      std::string_view method,
                                                                      const nlohmann::json& args) {
  auto row = select_row(cache, project, method, args);
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::nullopt;
  auto value = nlohmann::json::parse((*row)->first, nullptr, false);
  // A stored value that no longer parses counts as a miss.
  if (value.is_discarded()) return std::nullopt;
  return CachedRead{std::move(value), std::move((*row)->second)};
}

std::expected<std::optional<nlohmann::ordered_json>, std::string> get_cached_read_answer(
    ReadsCache& cache, std::string_view project, std::string_view method, const nlohmann::json& args) {
  auto row = select_row(cache, project, method, args);
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::nullopt;
  // ordered_json keeps the stored members in their order; the answer's members are value, then at.
  auto value = nlohmann::ordered_json::parse((*row)->first, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  nlohmann::ordered_json answer = nlohmann::ordered_json::object();
  answer["value"] = std::move(value);
  answer["at"] = std::move((*row)->second);
  return answer;
}

void prune_saved_reads(ReadsCache& cache, std::uint32_t keep_days) {
  prune_saved_reads(cache, keep_days, unix_seconds_now());
}

void prune_saved_reads(ReadsCache& cache, std::uint32_t keep_days, std::int64_t now_seconds) {
  // 0 days turns pruning off.
  if (keep_days == 0) return;
  // Now 1,000,000 with 7 days gives 1,000,000 - 604,800 = 395,200; a cutoff before 0 is clamped to
  // 0.
  std::int64_t cutoff = now_seconds - static_cast<std::int64_t>(keep_days) * 86400;
  if (cutoff < 0) cutoff = 0;
  std::string stamp = format_utc_timestamp(cutoff);
  auto locked = lock(cache);
  // Lock and delete failures are ignored.
  if (!locked) return;
  Connection& c = ***locked;
  bind_text(c.prune.get(), 1, stamp);
  (void)run_to_end(c, c.prune.get());
}

std::expected<void, std::string> drop_project_reads(ReadsCache& cache, std::string_view project) {
  auto locked = lock(cache);
  if (!locked) return std::unexpected(locked.error());
  Connection& c = ***locked;
  bind_text(c.drop_project.get(), 1, project);
  return run_to_end(c, c.drop_project.get());
}

std::expected<void, std::string> clear_cached_reads(ReadsCache& cache) {
  auto locked = lock(cache);
  if (!locked) return std::unexpected(locked.error());
  Connection& c = ***locked;
  return run_to_end(c, c.clear.get());
}

std::expected<CacheCounts, std::string> count_cached_reads(ReadsCache& cache) {
  auto locked = lock(cache);
  if (!locked) return std::unexpected(locked.error());
  Connection& c = ***locked;
  // One row always comes back, even from an empty table.
  sqlite3_stmt* s = c.counts.get();
  Use use{s};
  if (sqlite3_step(s) != SQLITE_ROW) return std::unexpected(c.error());
  CacheCounts counts;
  counts.rows = static_cast<std::uint64_t>(sqlite3_column_int64(s, 0));
  counts.bytes = static_cast<std::uint64_t>(sqlite3_column_int64(s, 1));
  // oldest stays unset when the table is empty.
  if (sqlite3_column_type(s, 2) != SQLITE_NULL) counts.oldest = column_text(s, 2);
  return counts;
}

std::uint64_t cache_file_bytes(const std::filesystem::path& data_dir) {
  std::uint64_t total = 0;
  // Main file, WAL and shared-memory file; any that is missing adds nothing.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::error_code ec;
    auto size = std::filesystem::file_size(data_dir / (std::string("cache.sqlite") + suffix), ec);
    if (!ec) total += size;
  }
  return total;
}

}  // namespace tw
