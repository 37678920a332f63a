#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <thread>
#include <vector>

#include "app/logs.h"
#include "scratch_folder.h"

namespace tw {
namespace {

using test::read_text;
using test::ScratchFolder;
using test::write_text;
using namespace std::string_literals;

constexpr std::int64_t kFixedTime = 1700000000;  // 2023-11-14T22:13:20Z
constexpr std::string_view kStamp = "2023-11-14T22:13:20Z";

Logger::Clock fixed_clock(std::int64_t seconds = kFixedTime) {
  return [seconds] { return seconds; };
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// ---------------------------------------------------------------------------------------
// Cleaning.

struct CleanCase {
  const char* name;
  std::string input;
  std::string expected;
  std::optional<std::string> home = "/home/ana";
};

void PrintTo(const CleanCase& c, std::ostream* out) { *out << c.name; }

class CleanTest : public testing::TestWithParam<CleanCase> {};

TEST_P(CleanTest, CleansMessage) {
  const CleanCase& c = GetParam();
  EXPECT_EQ(clean_log_message(c.input, c.home), c.expected);
}

const std::string k40 = "a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d6e7f8a9b0";
const std::string k32 = "a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d6";
const std::string k31 = "a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d";

INSTANTIATE_TEST_SUITE_P(
    Rules, CleanTest,
    testing::Values(
        CleanCase{"plain", "reads cache opened", "reads cache opened"}, CleanCase{"empty", "", ""},
        CleanCase{"crlf", "first\r\nsecond", "first\n    second"},
        CleanCase{"controls", "bell\x07 nul\0 esc\x1b del\x7f c1\xC2\x85 end"s, "bell nul esc del c1 end"},
        CleanCase{"tab kept", "a\tb", "a\tb"},
        CleanCase{"non ascii kept", "caf\xC3\xA9 \xE2\x98\x95 \xF0\x9F\x8E\xAE",
                  "caf\xC3\xA9 \xE2\x98\x95 \xF0\x9F\x8E\xAE"},
        CleanCase{"invalid utf8", std::string("a\xFF") + "b", std::string("a\xEF\xBF\xBD") + "b"},
        CleanCase{"trailing space", "done \n \n\t", "done"},
        CleanCase{"continuation", "a\nb\n\nc", "a\n    b\n    \n    c"},
        CleanCase{"home", "open /home/ana/games/x failed", "open ~/games/x failed"},
        CleanCase{"home trailing slash", "at /home/ana/x and /home/ana", "at ~/x and ~", "/home/ana//"},
        CleanCase{"home root", "/etc/x", "/etc/x", "/"},
        CleanCase{"home unknown", "/home/ana/x", "/home/ana/x", std::nullopt},
        // Found by fuzzing: a home ending in a broken character matched the start of its
        // replacement character and left the rest of it behind.
        CleanCase{"home not utf8", std::string("at /home/an\xEF" "1"), std::string("at ~1"), std::string("/home/an\xEF")},
        CleanCase{"key block", "key -----BEGIN PRIVATE KEY-----\nMIIabc\n-----END PRIVATE KEY----- kept",
                  "key [redacted key] kept"},
        CleanCase{"two key blocks", "-----BEGIN A-----x-----END A-----|-----BEGIN B-----y-----END B-----.",
                  "[redacted key]|[redacted key]."},
        CleanCase{"key block open", "x -----BEGIN PRIVATE KEY-----\nMIIabc\nrest", "x [redacted key]"},
        CleanCase{"key block end without dashes", "-----BEGIN K----- a -----END K", "[redacted key]"},
        CleanCase{"key markers case", "-----begin x", "-----begin x"},
        CleanCase{"plural keyword", "tokens: 5 left", "tokens: [redacted] left"},
        CleanCase{"json password", R"({"password":"hunter2","user":"ana"})",
                  R"({"password":"[redacted]","user":"ana"})"},
        CleanCase{"bearer", "Authorization: Bearer abc.def", "Authorization: Bearer [redacted]"},
        CleanCase{"basic", "authorization=basic dXNlcjpw", "authorization=basic [redacted]"},
        CleanCase{"keyword without value", "the token was refused", "the token was refused"},
        CleanCase{"keyword at end", "password", "password"},
        CleanCase{"empty value", "password=;x", "password=;x"},
        CleanCase{"spaces and quotes", "PASSWORD = 'x y'", "PASSWORD = '[redacted] y'"},
        CleanCase{"query", "GET /v1?client_secret=abc&x=1", "GET /v1?client_secret=[redacted]&x=1"},
        CleanCase{"overlapping keywords", "secret_token=abc,next", "secret_token=[redacted],next"},
        CleanCase{"value ends at brace", "{passwd:abc}", "{passwd:[redacted]}"},
        // Repeated keywords share one scan of the text; each value is still found.
        CleanCase{"repeated keyword", "tokentokentoken=a tokentoken = b p8p8", "tokentokentoken=[redacted] tokentoken = [redacted] p8p8"},
        CleanCase{"keyword in a value", "token=xsecret :y z", "token=[redacted] :[redacted] z"},
        CleanCase{"email", "sent to ana@example.com.", "sent to [email]"},
        CleanCase{"email in word", "user=ana@example.com", "[email]"},
        CleanCase{"at first", "@example.com", "@example.com"}, CleanCase{"dot after at", "a@.com", "a@.com"},
        CleanCase{"no dot after at", "a@b", "a@b"},
        CleanCase{"long token", "id " + k40 + " end", "id [redacted] end"},
        CleanCase{"long letters only", std::string(45, 'a'), std::string(45, 'a')},
        CleanCase{"piece of path", "/srv/" + k40 + "/f.txt", "/srv/[redacted]/f.txt"},
        CleanCase{"piece repeated", k32 + "." + k32 + "/x", "[redacted].[redacted]/x"},
        CleanCase{"short piece", "/srv/" + k31 + "/f", "/srv/" + k31 + "/f"},
        CleanCase{"colon splits words", k31 + ":" + k31, k31 + ":" + k31}),
    [](const testing::TestParamInfo<CleanCase>& info) {
      std::string name = info.param.name;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(CleanLogMessage, CutsAtCharactersNotBytes) {
  std::string e_acute = "\xC3\xA9";
  std::string exact, over;
  for (std::size_t i = 0; i < kLogMaxChars; ++i) exact += e_acute;
  over = exact + e_acute;
  EXPECT_EQ(clean_log_message(exact, std::nullopt), exact);
  EXPECT_EQ(clean_log_message(over, std::nullopt), exact + " [cut]");
}

// Real key material and credentials as they appear in errors and requests: none of it may
// reach a log file.
TEST(CleanLogMessage, NoFixtureSecretReachesTheFile) {
  const std::vector<std::string> secrets = {
      "MIGTAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBHkwdwIBAQQgevZzL1gdAFr88hb2",
      "OqpM+8bM0Nn8m4DqLxHg2hJ3Xg==",
      "3f1c9a7b2e4d6f8091a2b3c4d5e6f708192a3b4c",
      "hunter2",
      "eyJhbGciOiJFUzI1NiIsImtpZCI6IjJYOUI0OUtONjYifQ",
      "ya29.a0AfH6SMBx",
      "dXNlcjpwYXNzd29yZA==",
      "play-publisher@studio-123456.iam.gserviceaccount.com",
      "ana.yilmaz@example.com",
      "s3cr3t!",
      "ghp_16C7e42F292c6912E7710c838347Ae178B4a",
  };
  const std::vector<std::string> messages = {
      "loaded AuthKey_ABC123.p8:\n-----BEGIN PRIVATE KEY-----\n"
      "MIGTAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBHkwdwIBAQQgevZzL1gdAFr88hb2\n"
      "OqpM+8bM0Nn8m4DqLxHg2hJ3Xg==\n-----END PRIVATE KEY-----\n",
      R"({"type":"service_account","private_key_id":"3f1c9a7b2e4d6f8091a2b3c4d5e6f708192a3b4c",)"
      R"("private_key":"-----BEGIN PRIVATE KEY-----\n)"
      R"(MIGTAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBHkwdwIBAQQgevZzL1gdAFr88hb2\n)"
      R"(OqpM+8bM0Nn8m4DqLxHg2hJ3Xg==\n-----END PRIVATE KEY-----\n",)"
      R"("client_email":"play-publisher@studio-123456.iam.gserviceaccount.com"})",
      "request failed: Authorization: Bearer eyJhbGciOiJFUzI1NiIsImtpZCI6IjJYOUI0OUtONjYifQ",
      "GET https://api.example.com/v1/apps?access_token=ya29.a0AfH6SMBx&page=2",
      "proxy said 407 for Authorization: Basic dXNlcjpwYXNzd29yZA==",
      "account ana.yilmaz@example.com rejected password: hunter2",
      "keychain: credential = 's3cr3t!'",
      "git push with ghp_16C7e42F292c6912E7710c838347Ae178B4a refused",
  };
  ScratchFolder scratch;
  Logger logger(fixed_clock());
  ASSERT_TRUE(logger.configure({scratch / "logs", "/home/ana"}));
  for (const auto& message : messages) logger.write("host.log", "host", "error", message);
  const std::string written = read_text(scratch / "logs" / "host.log");
  ASSERT_FALSE(written.empty());
  for (const auto& secret : secrets) EXPECT_EQ(written.find(secret), std::string::npos) << secret;
}

// ---------------------------------------------------------------------------------------
// Lines.

TEST(FormatUtcStamp, Dates) {
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "1970-01-01T00:00:00Z"},         {-5, "1970-01-01T00:00:00Z"},
      {951782400, "2000-02-29T00:00:00Z"}, {1709251199, "2024-02-29T23:59:59Z"},
      {kFixedTime, std::string(kStamp)},   {253402300799, "9999-12-31T23:59:59Z"},
  };
  for (const auto& [seconds, expected] : cases) {
    char out[20];
    format_utc_stamp(seconds, out);
    EXPECT_EQ(std::string(out, 20), expected) << seconds;
  }
}

TEST(Logger, LineLayoutAndLevels) {
  const std::vector<std::pair<std::string, std::string>> levels = {
      {"error", "error"}, {"warn", "warn "},    {"info", "info "}, {"debug", "debug"},
      {"WARN", "info "},  {"warning", "info "}, {"", "info "},     {"fatal", "info "},
  };
  ScratchFolder scratch;
  Logger logger(fixed_clock());
  ASSERT_TRUE(logger.configure({scratch / "logs", std::nullopt}));
  for (const auto& [level, written] : levels) logger.write("host.log", "host", level, "m <" + level + ">");
  logger.write("host.log", "host", "info", "");
  std::string expected;
  for (const auto& [level, written] : levels) {
    expected += std::string(kStamp) + " " + written + " [host] m <" + level + ">\n";
  }
  expected += std::string(kStamp) + " info  [host] \n";
  EXPECT_EQ(read_text(scratch / "logs" / "host.log"), expected);
}

TEST(Logger, DropsRecordsUntilConfiguredAndConfiguresOnce) {
  ScratchFolder scratch;
  Logger logger(fixed_clock());
  logger.write("host.log", "host", "info", "before");
  EXPECT_FALSE(std::filesystem::exists(scratch / "first"));
  ASSERT_TRUE(logger.configure({scratch / "first", std::nullopt}));
  EXPECT_FALSE(logger.configure({scratch / "second", std::nullopt}));
  logger.write("host.log", "host", "info", "after");
  EXPECT_EQ(read_text(scratch / "first" / "host.log"), std::string(kStamp) + " info  [host] after\n");
  EXPECT_FALSE(std::filesystem::exists(scratch / "second"));
}

TEST(Logger, RecreatesDeletedFolderAndFile) {
  ScratchFolder scratch;
  Logger logger(fixed_clock());
  ASSERT_TRUE(logger.configure({scratch / "data" / "logs", std::nullopt}));
  logger.write("webview.log", "webview", "warn", "one");
  std::filesystem::remove_all(scratch / "data");
  logger.write("webview.log", "webview", "warn", "two");
  EXPECT_EQ(read_text(scratch / "data" / "logs" / "webview.log"),
            std::string(kStamp) + " warn  [webview] two\n");
}

TEST(Logger, UnwritableFolderDropsSilently) {
  ScratchFolder scratch;
  write_text(scratch / "blocker", "a file where the data folder should be");
  Logger logger(fixed_clock());
  ASSERT_TRUE(logger.configure({scratch / "blocker" / "logs", std::nullopt}));
  logger.write("host.log", "host", "error", "lost");
  EXPECT_EQ(read_text(scratch / "blocker"), "a file where the data folder should be");
}

TEST(Logger, ConcurrentRecordsNeverInterleave) {
  ScratchFolder scratch;
  Logger logger(fixed_clock());
  ASSERT_TRUE(logger.configure({scratch / "logs", std::nullopt}));
  constexpr int kThreads = 8, kRecords = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&logger, t] {
      for (int r = 0; r < kRecords; ++r) {
        logger.write("host.log", "host", "info", "thread " + std::to_string(t) + " " + std::string(200, 'x'));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const auto lines = lines_of(read_text(scratch / "logs" / "host.log"));
  ASSERT_EQ(lines.size(), std::size_t(kThreads * kRecords));
  const std::regex well_formed(R"(2023-11-14T22:13:20Z info  \[host\] thread \d x{200})");
  for (const auto& line : lines) ASSERT_TRUE(std::regex_match(line, well_formed)) << line;
}

// ---------------------------------------------------------------------------------------
// Rotation.

// The line for a message of `n` letters: 20 + 1 + 5 + 2 + 4 + 2 + n + 1 bytes.
std::string message_for_line_of(std::size_t line_bytes) { return std::string(line_bytes - 35, 'a'); }

struct RotationCase {
  const char* name;
  std::uintmax_t existing;
  std::size_t line;
  bool rotates;
};

void PrintTo(const RotationCase& c, std::ostream* out) { *out << c.name; }

class RotationTest : public testing::TestWithParam<RotationCase> {};

TEST_P(RotationTest, MovesToOlderGenerationOnlyPastTheLimit) {
  const RotationCase& c = GetParam();
  ScratchFolder scratch;
  const auto logs = scratch / "logs";
  write_text(logs / "host.log", std::string(c.existing, '.'));
  write_text(logs / "host.1.log", "older generation");
  Logger logger(fixed_clock());
  ASSERT_TRUE(logger.configure({logs, std::nullopt}));
  logger.write("host.log", "host", "info", message_for_line_of(c.line));
  const auto current = read_text(logs / "host.log");
  const auto older = read_text(logs / "host.1.log");
  if (c.rotates) {
    EXPECT_EQ(current.size(), c.line);
    EXPECT_EQ(older, std::string(c.existing, '.'));
  } else {
    EXPECT_EQ(current.size(), c.existing + c.line);
    EXPECT_EQ(older, "older generation");
  }
}

INSTANTIATE_TEST_SUITE_P(Boundary, RotationTest,
                         testing::Values(RotationCase{"fills_exactly", kLogRotateBytes - 288, 288, false},
                                         RotationCase{"one_byte_over", kLogRotateBytes - 288, 289, true},
                                         RotationCase{"empty_file", 0, 288, false},
                                         RotationCase{"full_file", kLogRotateBytes, 36, true}),
                         [](const testing::TestParamInfo<RotationCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(Rotation, MissingFileIsNotRotated) {
  ScratchFolder scratch;
  write_text(scratch / "logs" / "host.1.log", "older generation");
  Logger logger(fixed_clock());
  ASSERT_TRUE(logger.configure({scratch / "logs", std::nullopt}));
  logger.write("host.log", "host", "info", "first");
  EXPECT_EQ(read_text(scratch / "logs" / "host.1.log"), "older generation");
}

TEST(Rotation, FailedRenameDropsTheRecordAndKeepsTheFile) {
  ScratchFolder scratch;
  const auto logs = scratch / "logs";
  const std::string full(kLogRotateBytes, '.');
  write_text(logs / "webview.log", full);
  // A non-empty folder in the older generation's place can be neither removed nor replaced.
  write_text(logs / "webview.1.log" / "keep", "x");
  Logger logger(fixed_clock());
  ASSERT_TRUE(logger.configure({logs, std::nullopt}));
  logger.write("webview.log", "webview", "info", "dropped");
  EXPECT_EQ(read_text(logs / "webview.log"), full);
}

TEST(OlderLogName, InsertsGeneration) {
  EXPECT_EQ(older_log_name("host.log"), "host.1.log");
  EXPECT_EQ(older_log_name("webview.log"), "webview.1.log");
}

// ---------------------------------------------------------------------------------------
// The pages' records.

TEST(WebviewLogLimit, SixtyPerCalendarMinute) {
  WebviewLogLimit limit;
  const std::uint64_t minute = 28333333;
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(limit.admit(minute)) << i;
  EXPECT_FALSE(limit.admit(minute));
  EXPECT_FALSE(limit.admit(minute));
  EXPECT_TRUE(limit.admit(minute + 1));  // counts as the first of its minute
  for (int i = 1; i < 60; ++i) ASSERT_TRUE(limit.admit(minute + 1)) << i;
  EXPECT_FALSE(limit.admit(minute + 1));
  // Any change of minute starts over, also a clock going back.
  EXPECT_TRUE(limit.admit(minute));
}

TEST(WebviewLogRecord, BurstAcrossAMinuteBoundaryIsAllWritten) {
  ScratchFolder scratch;
  Logger logger(fixed_clock());
  ASSERT_TRUE(logger.configure({scratch / "logs", std::nullopt}));
  WebviewLogLimit limit;
  const std::int64_t last_second = 1700000039;  // :59 of its minute
  for (int i = 0; i < 61; ++i) {
    ASSERT_TRUE(log_webview_record(limit, logger, last_second, "error", "a" + std::to_string(i), {}));
  }
  for (int i = 0; i < 61; ++i) {
    ASSERT_TRUE(log_webview_record(limit, logger, last_second + 1, "error", "b" + std::to_string(i), {}));
  }
  const auto lines = lines_of(read_text(scratch / "logs" / "webview.log"));
  ASSERT_EQ(lines.size(), 120u);
  EXPECT_TRUE(lines[59].ends_with("[webview] a59"));
  EXPECT_TRUE(lines[60].ends_with("[webview] b0"));
  EXPECT_TRUE(lines[119].ends_with("[webview] b59"));
}

TEST(WebviewLogRecord, ClockBefore1970CountsInMinuteZero) {
  ScratchFolder scratch;
  Logger logger(fixed_clock());
  ASSERT_TRUE(logger.configure({scratch / "logs", std::nullopt}));
  WebviewLogLimit limit;
  for (int i = 0; i < 61; ++i) ASSERT_TRUE(log_webview_record(limit, logger, -1000, "info", "m", {}));
  EXPECT_EQ(lines_of(read_text(scratch / "logs" / "webview.log")).size(), 60u);
}

struct WebviewCase {
  const char* name;
  std::string level;
  std::optional<std::string> detail;
  std::string expected;  // the line after the time stamp
};

void PrintTo(const WebviewCase& c, std::ostream* out) { *out << c.name; }

class WebviewRecordTest : public testing::TestWithParam<WebviewCase> {};

TEST_P(WebviewRecordTest, WritesRecord) {
  const WebviewCase& c = GetParam();
  ScratchFolder scratch;
  Logger logger(fixed_clock());
  ASSERT_TRUE(logger.configure({scratch / "logs", std::nullopt}));
  WebviewLogLimit limit;
  ASSERT_TRUE(log_webview_record(limit, logger, kFixedTime, c.level, "render failed", c.detail));
  EXPECT_EQ(read_text(scratch / "logs" / "webview.log"), std::string(kStamp) + c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Records, WebviewRecordTest,
    testing::Values(WebviewCase{"no_detail", "error", std::nullopt, " error [webview] render failed\n"},
                    WebviewCase{"blank_detail", "warn", " \n  \n", " warn  [webview] render failed\n"},
                    WebviewCase{"empty_detail", "warn", "", " warn  [webview] render failed\n"},
                    WebviewCase{"three_lines", "error", "at A\nat B\nat C",
                                " error [webview] render failed\n    at A\n    at B\n    at C\n"},
                    WebviewCase{"detail_untrimmed", "debug", "  at A  \n",
                                " debug [webview] render failed\n      at A\n"},
                    WebviewCase{"unknown_level", "fatal", std::nullopt, " info  [webview] render failed\n"}),
    [](const testing::TestParamInfo<WebviewCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tw
