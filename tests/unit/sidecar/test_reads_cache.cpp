/*
 * Tests the reads cache, a SQLite table of saved command answers keyed by project, method and
 * canonical arguments. read_cache_key builds the key, and is_cacheable_read decides whether an
 * answer may be saved. put_cached_read, get_cached_read, prune_saved_reads, drop_project_reads and
 * clear_cached_reads work on the store, and the cache_*_body functions wrap them as command
 * results. open_reads_cache_in opens cache.sqlite in a data folder in WAL mode. When that file
 * cannot be used, it falls back to an in-memory database after one warning. RawDb reaches the file
 * from a second connection to corrupt or lock it.
 */
#include "commands/cache.h"
#include "fake_sidecar.h"
#include "sidecar/reads_cache.h"
#include "core/timefmt.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace tw {
namespace {

using nlohmann::json;
using testing::TempDir;

// Uses EXPECT rather than ASSERT because the helper returns a value; on failure it returns
// nullptr.
std::unique_ptr<ReadsCache> memory_cache() {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  auto cache = open_reads_cache(db);
  EXPECT_TRUE(cache) << (cache ? "" : cache.error());
  return cache ? std::move(*cache) : nullptr;
}

// value() throws if counting fails, and gtest reports that as a test failure.
std::uint64_t rows(ReadsCache& cache) { return count_cached_reads(cache).value().rows; }

// A second connection to the cache file, for looking behind the cache's back.
struct RawDb {
  // Errors from these calls are ignored; tests check results through exec's return code or text's
  // output.
  explicit RawDb(const std::filesystem::path& file) { sqlite3_open(file.c_str(), &db); }
  ~RawDb() { sqlite3_close(db); }
  int exec(const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }
  // Returns the first column of the first row, or an empty string when there is no row.
  std::string text(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    std::string out;
    if (sqlite3_step(s) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    return out;
  }
  sqlite3* db = nullptr;
};

TEST(ReadCacheKey, ArgumentsAreWrittenCanonically) {
  json a = json::parse(R"({"b":1,"a":[true,null,"x"]})");
  json b = json::parse(R"({"a":[true,null,"x"],"b":1})");
  // Keys are the project, method and argument JSON joined by the 0x1f unit separator, with object
  // members sorted, so member order does not change the key.
  EXPECT_EQ(read_cache_key("p1", "app.status", a), read_cache_key("p1", "app.status", b));
  EXPECT_EQ(read_cache_key("p1", "app.status", a),
            "p1\x1f"
            "app.status\x1f"
            R"({"a":[true,null,"x"],"b":1})");
  EXPECT_EQ(read_cache_key("*", "m", json::object()), "*\x1fm\x1f{}");
  // Null arguments give the text null, which differs from the empty object's {}.
  EXPECT_EQ(read_cache_key("*", "m", nullptr), "*\x1fm\x1fnull");
  // Numbers canonical JSON refuses still give a key: the plain compact text.
  EXPECT_EQ(read_cache_key("p", "m", json::parse(R"({"n":9007199254740993,"f":0.5})")),
            "p\x1fm\x1f"
            R"({"f":0.5,"n":9007199254740993})");
}

TEST(ReadCacheRule, OnlySuccessfulReadsWithDataAreSaved) {
  // An answer is saved only if it is an object with a non-null data member and either ok is the
  // boolean true or outcome is exactly "findings". ok as text or as a number, or outcome "failed"
  // or "Findings", does not qualify.
  struct Case {
    const char* answer;
    bool cacheable;
  } cases[] = {
      {R"({"ok":true,"data":{}})", true},
      {R"({"ok":false,"outcome":"findings","data":[1]})", true},
      {R"({"outcome":"findings","data":0})", true},
      {R"({"ok":true,"data":null})", false},
      {R"({"ok":true})", false},
      {R"({"ok":"true","data":1})", false},
      {R"({"ok":false,"outcome":"failed","data":1})", false},
      {R"({"ok":1,"data":1})", false},
      {R"({"outcome":"Findings","data":1})", false},
      {R"([{"ok":true,"data":1}])", false},
      {R"("text")", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_cacheable_read(json::parse(c.answer)), c.cacheable) << c.answer;
}

TEST(ReadsCacheStore, ASecondReadOfTheSameKeyReplacesValueAndTime) {
  auto cache = memory_cache();
  json args = {{"x", 1}, {"a", "b"}};
  ASSERT_TRUE(put_cached_read(*cache, "p1", "app.status", args, json{{"ok", true}}, "2024-01-01T00:00:00Z"));
  // The same arguments with members reordered give the same key, so the row is replaced, not
  // added.
  ASSERT_TRUE(put_cached_read(*cache, "p1", "app.status", json{{"a", "b"}, {"x", 1}}, json{{"ok", 2}},
                              "2024-02-01T00:00:00Z"));
  EXPECT_EQ(rows(*cache), 1u);
  auto saved = get_cached_read(*cache, "p1", "app.status", args);
  ASSERT_TRUE(saved && *saved);
  EXPECT_EQ((*saved)->value, json({{"ok", 2}}));
  EXPECT_EQ((*saved)->at, "2024-02-01T00:00:00Z");

  // A miss is a successful lookup that holds nothing, not an error.
  auto other = get_cached_read(*cache, "p2", "app.status", args);
  ASSERT_TRUE(other);
  EXPECT_FALSE(*other);
}

TEST(ReadsCacheStore, ValuesUpToFourMebibytesAreSaved) {
  auto cache = memory_cache();
  // Builds a JSON string whose dumped text is exactly n bytes.
  auto string_of_json_length = [](std::size_t n) {
    return json(std::string(n - 2, 'v'));
  };  // plus two quotes
  // 4194304 bytes is exactly 4 MiB and is saved; the byte count measures the value's JSON text.
  ASSERT_TRUE(put_cached_read(*cache, "p", "m", json::object(), string_of_json_length(4194304), "t1"));
  EXPECT_EQ(count_cached_reads(*cache)->bytes, 4194304u);
  // One byte more is not saved, yet the call still succeeds and the earlier value under that key
  // stays.
  ASSERT_TRUE(put_cached_read(*cache, "p", "m", json::object(), string_of_json_length(4194305), "t2"));
  auto saved = get_cached_read(*cache, "p", "m", json::object());
  ASSERT_TRUE(saved && *saved);
  EXPECT_EQ((*saved)->at, "t1");  // the older value stays
  // Under a new key the oversized value adds no row.
  ASSERT_TRUE(put_cached_read(*cache, "p", "m2", json::object(), string_of_json_length(4194305), "t2"));
  EXPECT_EQ(rows(*cache), 1u);
}

TEST(ReadsCacheStore, PruningByAge) {
  // Project names double as labels; each read is saved at a time, in seconds, relative to now.
  const std::int64_t now = 1700000000;
  struct Case {
    std::uint32_t keep_days;
    std::vector<std::string> kept;
  } cases[] = {
      {0, {"ancient", "day-and-a-second", "one-day", "fresh"}},
      {1, {"one-day", "fresh"}},
      {2, {"day-and-a-second", "one-day", "fresh"}},
      {4000000000u, {"ancient", "day-and-a-second", "one-day", "fresh"}},  // cut-off before 1970
  };
  // Each case starts from a fresh cache so that pruning in one case does not affect the next.
  for (const auto& c : cases) {
    auto cache = memory_cache();
    std::pair<const char*, std::int64_t> saved[] = {
        {"ancient", 0}, {"day-and-a-second", now - 86401}, {"one-day", now - 86400}, {"fresh", now - 10}};
    for (const auto& [name, at] : saved) {
      ASSERT_TRUE(put_cached_read(*cache, name, "m", json::object(), 1, format_utc_timestamp(at)));
    }
    // The cut-off is now minus keep_days days, and only reads strictly older are removed, so a
    // read exactly one day old stays with 1 day. With 2 days the cut-off is now - 172800, which
    // drops only ancient, and 0 days removes nothing.
    prune_saved_reads(*cache, c.keep_days, now);
    std::vector<std::string> kept;
    for (const auto& [name, at] : saved) {
      if (get_cached_read(*cache, name, "m", json::object()).value()) kept.push_back(name);
    }
    EXPECT_EQ(kept, c.kept) << c.keep_days;
  }
}

TEST(ReadsCacheStore, DroppingAProjectAndClearing) {
  auto cache = memory_cache();
  std::pair<const char*, const char*> reads[] = {
      {"p1", "a"}, {"p1", "b"}, {"p2", "a"}, {"store:ios:a:1:b", "a"}};
  for (const auto& [project, method] : reads) {
    ASSERT_TRUE(put_cached_read(*cache, project, method, json::object(), 1, "t"));
  }
  // Only the rows of project p1 go, leaving p2 and the store key: 4 - 2 = 2.
  ASSERT_TRUE(drop_project_reads(*cache, "p1"));
  EXPECT_EQ(rows(*cache), 2u);
  ASSERT_TRUE(clear_cached_reads(*cache));
  EXPECT_EQ(rows(*cache), 0u);
}

TEST(ReadsCacheCommands, GetClearAndInfo) {
  TempDir data;
  auto opened = open_reads_cache_in(data.path(), {});
  ASSERT_TRUE(opened);
  ReadsCache& cache = **opened;

  // On an empty cache oldest is null and a get returns JSON null.
  auto info = cache_info_body(cache, data.path());
  ASSERT_TRUE(info);
  EXPECT_EQ((*info)["rows"], 0);
  EXPECT_EQ((*info)["bytes"], 0);
  EXPECT_TRUE((*info)["oldest"].is_null());
  // cache_get_body takes the method before the project, unlike put_cached_read.
  EXPECT_EQ(cache_get_body(cache, "m", "p", std::nullopt)->dump(), "null");

  json value = json::parse(R"({"ok":true,"data":{"z":1,"a":2}})");
  ASSERT_TRUE(put_cached_read(cache, "p", "m", json::object(), value, "2024-03-01T10:00:00Z"));
  // An older second row under the null-arguments key, so the info below sees two rows and this
  // earlier time as oldest.
  ASSERT_TRUE(put_cached_read(cache, "p", "m", nullptr, value, "2024-01-01T10:00:00Z"));
  for (const auto& args :
       {std::optional<json>(), std::optional<json>(nullptr), std::optional<json>(json::object())}) {
    auto got = cache_get_body(cache, "m", "p", args);
    ASSERT_TRUE(got);
    // The empty-object key, not the null one that the read of args null saved.
    EXPECT_EQ(got->dump(), R"({"value":{"data":{"a":2,"z":1},"ok":true},"at":"2024-03-01T10:00:00Z"})");
  }

  info = cache_info_body(cache, data.path());
  ASSERT_TRUE(info);
  std::uint64_t on_disk = 0;
  for (const char* name : {"cache.sqlite", "cache.sqlite-wal", "cache.sqlite-shm"}) {
    std::error_code ec;
    auto size = std::filesystem::file_size(data.path() / name, ec);
    if (!ec) on_disk += size;
  }
  EXPECT_GT(on_disk, 0u);
  const auto text = value.dump().size();
  // bytes is the summed JSON text of both values, here twice one value's length. file_bytes counts
  // the database and whichever of its -wal and -shm files exist.
  EXPECT_EQ(info->dump(), R"({"rows":2,"bytes":)" + std::to_string(2 * text) +
                              R"(,"oldest":"2024-01-01T10:00:00Z","file_bytes":)" + std::to_string(on_disk) +
                              "}");

  // Clearing answers with JSON null and removes every row.
  EXPECT_EQ(cache_clear_body(cache)->dump(), "null");
  EXPECT_EQ(cache_get_body(cache, "m", "p", std::nullopt)->dump(), "null");
  EXPECT_EQ((*cache_info_body(cache, data.path()))["rows"], 0);
}

TEST(ReadsCacheCommands, FileBytesCountWhateverFilesExist) {
  TempDir data;
  EXPECT_EQ(cache_file_bytes(data.path()), 0u);
  testing::write_file(data.path() / "cache.sqlite", std::string(10, 'a'));
  testing::write_file(data.path() / "cache.sqlite-shm", std::string(5, 'a'));
  // A folder named like the WAL file is not counted, so only 10 + 5 bytes are summed; the empty
  // folder above gave 0.
  std::filesystem::create_directory(data.path() / "cache.sqlite-wal");
  EXPECT_EQ(cache_file_bytes(data.path()), 15u);
}

TEST(ReadsCacheFile, OpensInWalModeAndKeepsReadsAcrossRuns) {
  TempDir root;
  auto data = root.path() / "nested" / "dev.tidewarden.desktop";
  std::vector<std::string> warnings;
  auto warn = [&](std::string_view w) { warnings.emplace_back(w); };
  {
    // The first cache closes at the end of this block, so the raw connection below sees the file
    // as that cache left it.
    auto cache = open_reads_cache_in(data, warn);
    ASSERT_TRUE(cache);
    ASSERT_TRUE(put_cached_read(**cache, "p", "m", json::object(), json{{"ok", true}}, "t"));
  }
  // journal_mode is kept in the file, so a new connection reports wal.
  EXPECT_EQ(RawDb(data / "cache.sqlite").text("PRAGMA journal_mode"), "wal");
  auto cache = open_reads_cache_in(data, warn);
  ASSERT_TRUE(cache);
  // The read survives reopening, and neither open warned.
  EXPECT_TRUE(get_cached_read(**cache, "p", "m", json::object()).value());
  EXPECT_TRUE(warnings.empty());
}

TEST(ReadsCacheFile, AnUnusableFileFallsBackToMemoryWithOneWarning) {
  struct Case {
    const char* name;
    // Each spoil step makes the data location unusable in a different way before opening.
    std::function<void(const std::filesystem::path& data)> spoil;
  } cases[] = {
      {"corrupt file",
       [](const auto& data) {
         std::filesystem::create_directories(data);
         testing::write_file(data / "cache.sqlite", std::string(8192, 'x'));
       }},
      {"folder in the way",
       [](const auto& data) { std::filesystem::create_directories(data / "cache.sqlite"); }},
      {"data folder cannot be made",
       [](const auto& data) {
         std::filesystem::create_directories(data.parent_path());
         testing::write_file(data, "a file");
       }},
  };
  // Every case must still give a working cache, in memory, after exactly one warning.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    auto data = root.path() / "data";
    c.spoil(data);
    std::vector<std::string> warnings;
    auto cache = open_reads_cache_in(data, [&](std::string_view w) { warnings.emplace_back(w); });
    ASSERT_TRUE(cache);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("cache.sqlite could not be opened ("));
    ASSERT_TRUE(put_cached_read(**cache, "p", "m", json::object(), 1, "t"));
    EXPECT_TRUE(get_cached_read(**cache, "p", "m", json::object()).value());
  }
  // The corrupt file is left as it was.
  TempDir root;
  std::filesystem::create_directories(root.path());
  testing::write_file(root.path() / "cache.sqlite", "not a database, not at all, really");
  auto cache = open_reads_cache_in(root.path(), {});
  ASSERT_TRUE(cache);
  EXPECT_EQ(testing::read_file(root.path() / "cache.sqlite"), "not a database, not at all, really");
}

TEST(ReadsCacheFile, AFileLockedByAnotherProcessFallsBackToMemory) {
  TempDir data;
  // An exclusive transaction held by another connection keeps the cache from using the file when
  // it opens.
  RawDb other(data.path() / "cache.sqlite");
  ASSERT_EQ(other.exec("CREATE TABLE t(x); BEGIN EXCLUSIVE; INSERT INTO t VALUES (1);"), SQLITE_OK);
  std::vector<std::string> warnings;
  auto cache = open_reads_cache_in(data.path(), [&](std::string_view w) { warnings.emplace_back(w); });
  ASSERT_TRUE(cache);
  EXPECT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(put_cached_read(**cache, "p", "m", json::object(), 1, "t"));
  // Releases the lock before other closes.
  other.exec("COMMIT");
}

TEST(ReadsCacheFile, ASavedValueThatNoLongerParsesReadsAsNothing) {
  TempDir data;
  auto cache = open_reads_cache_in(data.path(), {});
  ASSERT_TRUE(cache);
  ASSERT_TRUE(put_cached_read(**cache, "p", "m", json::object(), 1, "t"));
  // Overwrites the stored text behind the cache's back so that it no longer parses as JSON.
  RawDb(data.path() / "cache.sqlite").exec("UPDATE reads SET value = '{broken'");
  auto saved = get_cached_read(**cache, "p", "m", json::object());
  ASSERT_TRUE(saved);
  EXPECT_FALSE(*saved);
  EXPECT_EQ(cache_get_body(**cache, "m", "p", std::nullopt)->dump(), "null");
  EXPECT_EQ(rows(**cache), 1u);  // the row stays until the next read replaces it
  // A new put replaces the broken row under the same key.
  ASSERT_TRUE(put_cached_read(**cache, "p", "m", json::object(), 2, "t2"));
  EXPECT_EQ(get_cached_read(**cache, "p", "m", json::object()).value()->value, 2);
}

TEST(ReadsCacheFile, SqlFailuresReachTheCommands) {
  TempDir data;
  auto cache = open_reads_cache_in(data.path(), {});
  ASSERT_TRUE(cache);
  // The cache already has the file open, so a lock taken now does not trigger the fallback. The
  // command fails instead, carrying SQLite's message and code -1.
  RawDb other(data.path() / "cache.sqlite");
  ASSERT_EQ(other.exec("BEGIN EXCLUSIVE; DELETE FROM reads;"), SQLITE_OK);
  auto cleared = cache_clear_body(**cache);
  ASSERT_FALSE(cleared);
  EXPECT_EQ(cleared.error().message, "database is locked");
  EXPECT_EQ(cleared.error().code, -1);
  // Once the other transaction ends, the same command succeeds.
  other.exec("COMMIT");
  EXPECT_TRUE(cache_clear_body(**cache));
}

}  // namespace
}  // namespace tw
