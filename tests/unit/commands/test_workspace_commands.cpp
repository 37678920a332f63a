// The workspace commands without windows: value checks with their exact texts, what reaches
// state.json (and what never does), studios and their logos, and the reset of the saved state.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/studio.h"
#include "commands/workspace.h"
#include "sidecar/reads_cache.h"
#include "workspace/studios.h"
#include "workspace/checks.h"
#include "workspace/json.h"
#include "workspace/reset.h"
#include "workspace_test_support.h"

namespace tw {
namespace {

using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

// A 16-character lowercase hex account id; the keys below follow the 'ios:<account>:<app id>' and
// 'android:<account>:<package>' shapes that the override checks accept.
constexpr const char* kAccount = "0123456789abcdef";
const std::string kIos = std::string("ios:") + kAccount + ":123";
const std::string kAndroid = std::string("android:") + kAccount + ":com.example";

// Concatenates part the given number of times; used to build names and ids just under and just
// over their limits.
std::string repeat(std::string_view part, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += part;
  return out;
}

// A data folder, the workspace behind its lock and a reads cache in that folder.
struct Fixture {
  // Each test builds its own Fixture, so folders, state files and caches are not shared between
  // cases.
  TempDir data;
  Guarded<Workspace> workspace;
  // The reads cache is opened in the same temporary folder as state.json, so it is removed
  // together with it.
  std::unique_ptr<ReadsCache> cache = std::move(*open_reads_cache_in(data.path(), {}));

  // state.json is named through kStateFileName, the same name the save code uses.
  std::filesystem::path state_file() const { return data.path() / kStateFileName; }
  // The file's bytes, or "<none>" when there is no state.json.
  std::string state_text() const {
    return std::filesystem::exists(state_file()) ? read_bytes(state_file()) : "<none>";
  }
  // Copies the workspace out under the lock, so later comparisons see a value that commands run
  // afterwards cannot change.
  Workspace snapshot() { return **workspace.lock(); }
};

// Leaves the lock poisoned: the exception is thrown while the guard from lock() is still held and
// is swallowed here. The poisoned-lock test relies on this state.
void poison(Guarded<Workspace>& workspace) {
  try {
    auto held = workspace.lock();
    throw std::runtime_error("failed while holding");
  } catch (const std::runtime_error&) {
  }
}

// An empty string stands for success, so tests can compare refusal texts directly.
std::string message_of(const CommandResult& result) { return result ? "" : result.error().message; }

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
  // The names are sorted so that before-and-after comparisons do not depend on directory iteration
  // order.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The value, or the failure's text.
std::string text_of(const std::expected<std::string, std::string>& made) {
  // Folds either outcome into one string so that a single expectation covers both the data URL and
  // the refusal text.
  return made ? *made : made.error();
}

// ---- Settings ------------------------------------------------------------------------------

TEST(QuietHoursTime, OnlyFiveByteTwentyFourHourTimes) {
  // Exactly two digits, a colon and two digits, with hours 00 to 23 and minutes 00 to 59; an extra
  // or missing byte, a sign, a letter or another separator is refused.
  const std::vector<std::pair<const char*, bool>> cases = {
      {"00:00", true},  {"23:59", true},  {"08:00", true},  {"24:00", false},  {"12:60", false},
      {"1:00", false},  {"01:0", false},  {"01-00", false}, {" 1:00", false},  {"01:00 ", false},
      {"+1:00", false}, {"0a:00", false}, {"", false},      {"12:345", false}, {"1200", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(is_valid_hhmm(text), valid) << '"' << text << '"';
}

TEST(SettingsSet, EachValueIsCheckedWithItsOwnMessageAndNothingIsStoredOnRefusal) {
  const std::string refresh = "refresh: 0 (off), 15, 30, 60, 180 or 720 minutes";
  const std::string background = "background reading: 0 (only on start), 5, 15, 30 or 60 minutes";
  const std::string parallel = "parallel reads: 1 to 8";
  const std::string keep = "keep saved reads: 0 (always), 7, 30, 90 or 365 days";
  const std::string quiet = "quiet hours: times as HH:MM (00:00 to 23:59)";
  const std::string channel = "channel: stable or dev";
  struct Case {
    const char* what;
    std::function<void(Settings&)> change;
    std::string refusal;  // empty: accepted
  };
  // Each case changes the defaults. Accepted values come from fixed lists: auto 0, 15, 30, 60,
  // 180, 720; background 0, 5, 15, 30, 60; parallel 1 to 8; keep 0, 7, 30, 90, 365. Quiet-hour
  // times are checked even while quiet hours are off.
  const std::vector<Case> cases = {
      {"defaults", [](Settings&) {}, ""},
      {"autoMinutes 720", [](Settings& s) { s.refresh.auto_minutes = 720; }, ""},
      {"autoMinutes 45", [](Settings& s) { s.refresh.auto_minutes = 45; }, refresh},
      {"everyMinutes 0", [](Settings& s) { s.refresh.every_minutes = 0; }, ""},
      {"everyMinutes 10", [](Settings& s) { s.refresh.every_minutes = 10; }, background},
      {"parallel 5", [](Settings& s) { s.refresh.parallel = 5; }, ""},
      {"parallel 7", [](Settings& s) { s.refresh.parallel = 7; }, ""},
      {"parallel 0", [](Settings& s) { s.refresh.parallel = 0; }, parallel},
      {"parallel 9", [](Settings& s) { s.refresh.parallel = 9; }, parallel},
      {"keepDays 0", [](Settings& s) { s.cache.keep_days = 0; }, ""},
      {"keepDays 14", [](Settings& s) { s.cache.keep_days = 14; }, keep},
      {"from 24:00 while off", [](Settings& s) { s.notify.quiet_hours.from = "24:00"; }, quiet},
      {"to 8:00", [](Settings& s) { s.notify.quiet_hours.to = "8:00"; }, quiet},
      {"channel beta", [](Settings& s) { s.channel = "beta"; }, ""},
      {"channel Stable", [](Settings& s) { s.channel = "Stable"; }, channel},
      {"only the first failure",
       [](Settings& s) {
         // Three bad fields but only the parallel message comes back, so parallel is checked
         // before quiet hours and channel.
         s.refresh.parallel = 0;
         s.notify.quiet_hours.to = "x";
         s.channel = "x";
       },
       parallel},
      {"refresh before all others",
       [](Settings& s) {
         // Auto minutes of 1 is reported although the background interval and keep days are bad
         // too, so refresh is checked first.
         s.refresh.auto_minutes = 1;
         s.refresh.every_minutes = 1;
         s.cache.keep_days = 1;
       },
       refresh},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    // The stored state uses channel dev, so a refused case can show that both the file and the
    // in-memory settings stay on dev.
    Settings stored = default_settings();
    stored.channel = "dev";
    // Storing dev over the default stable raises a switch flag, so the setup save gets its own
    // flag and the case's flag starts clear.
    std::atomic<bool> unused = false;
    ASSERT_TRUE(settings_set_body(f.workspace, f.data.path(), *f.cache, unused, stored));
    const std::string before = f.state_text();

    Settings settings = default_settings();
    c.change(settings);
    std::atomic<bool> switched = false;
    const auto result = settings_set_body(f.workspace, f.data.path(), *f.cache, switched, settings);
    if (c.refusal.empty()) {
      ASSERT_TRUE(result) << result.error().message;
      // The answer echoes the stored settings as JSON, and the file holds exactly state_json_text
      // of the whole workspace, not just its settings.
      EXPECT_EQ(result->dump(), settings_to_json(settings).dump());
      Workspace expected = default_workspace();
      expected.settings = settings;
      EXPECT_EQ(f.snapshot(), expected);
      EXPECT_EQ(f.state_text(), state_json_text(expected));
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().message, c.refusal);
      EXPECT_EQ(result.error().code, -1);
      EXPECT_EQ(f.state_text(), before);
      EXPECT_EQ(f.snapshot().settings, stored);
      // Refused cases carry the default stable channel, which differs from the stored dev, yet no
      // switch is flagged because nothing was stored.
      EXPECT_FALSE(switched.load());
    }
  }
}

TEST(SettingsSet, TheSavedFileHoldsTheNewSettings) {
  Fixture f;
  Settings settings = default_settings();
  settings.refresh.parallel = 6;
  // The brace order is enabled, from, to, the same order the settings JSON uses.
  settings.notify.quiet_hours = {true, "22:30", "07:15"};
  std::atomic<bool> switched = false;
  ASSERT_TRUE(settings_set_body(f.workspace, f.data.path(), *f.cache, switched, settings));
  Workspace expected = default_workspace();
  expected.settings = settings;
  EXPECT_EQ(f.state_text(), state_json_text(expected));
}

TEST(SettingsSet, ChannelSwitchIsFlaggedOnlyWhenTheChannelChanges) {
  Fixture f;
  std::atomic<bool> switched = false;
  Settings settings = default_settings();
  ASSERT_TRUE(settings_set_body(f.workspace, f.data.path(), *f.cache, switched, settings));
  EXPECT_FALSE(switched.load()) << "the saved channel stored again";

  settings.channel = "dev";
  ASSERT_TRUE(settings_set_body(f.workspace, f.data.path(), *f.cache, switched, settings));
  // exchange(false) reads and clears the flag in one step, so the next change starts from a
  // cleared flag.
  EXPECT_TRUE(switched.exchange(false));

  // Going to beta and then back to stable gives two changes but one raised flag, since the flag is
  // a boolean and not a count.
  settings.channel = "beta";
  ASSERT_TRUE(settings_set_body(f.workspace, f.data.path(), *f.cache, switched, settings));
  settings.channel = "stable";
  ASSERT_TRUE(settings_set_body(f.workspace, f.data.path(), *f.cache, switched, settings));
  EXPECT_TRUE(switched.exchange(false));
  // The exchange above already cleared it, so nothing else raised it in between.
  EXPECT_FALSE(switched.load());
}

TEST(SettingsSet, OldReadsGoByTheNewKeepDaysOnlyWhenStored) {
  Fixture f;
  const auto rows = [&] { return count_cached_reads(*f.cache)->rows; };
  // One saved read stamped well in the past, older than any non-zero keep period.
  ASSERT_TRUE(
      put_cached_read(*f.cache, "p", "m", nlohmann::json::object(), {{"ok", true}}, "2000-01-01T00:00:00Z"));
  std::atomic<bool> switched = false;
  Settings settings = default_settings();

  settings.cache.keep_days = 0;
  ASSERT_TRUE(settings_set_body(f.workspace, f.data.path(), *f.cache, switched, settings));
  // A keep period of 0 means no pruning at all.
  EXPECT_EQ(rows(), 1u) << "0 keeps every saved read";

  settings.cache.keep_days = 7;
  settings.channel = "nightly";
  // The unknown channel refuses the whole call, so the keep period of 7 days in the same settings
  // is never applied to the cache.
  ASSERT_FALSE(settings_set_body(f.workspace, f.data.path(), *f.cache, switched, settings));
  EXPECT_EQ(rows(), 1u) << "a refused change deletes nothing";

  settings.channel = "stable";
  ASSERT_TRUE(settings_set_body(f.workspace, f.data.path(), *f.cache, switched, settings));
  // Once 7 days is stored, pruning runs as part of the save and removes the old read.
  EXPECT_EQ(rows(), 0u);
}

// "Not saved" means unchanged: every workspace command whose save fails leaves memory and
// state.json as they were, and the next save of something else does not write the change.
TEST(WorkspaceCommands, AFailedSaveLeavesTheWorkspaceAsItWas) {
  // Given to the studio below so the rename, remove and logo bodies have a known target.
  const std::string studio_id = "0123456789abcdef";
  std::atomic<bool> switched = false;
  Settings dev = default_settings();
  dev.channel = "dev";
  Overrides overrides;
  // An ignored account entry, so the overrides body has a valid non-empty change to attempt.
  overrides.ignored = {std::string("account:") + kAccount};
  const std::vector<std::pair<const char*, std::function<CommandResult(Fixture&)>>> bodies = {
      {"settings_set", [&](Fixture& f) { return settings_set_body(f.workspace, f.data.path(), *f.cache, switched, dev); }},
      {"overrides_set", [&](Fixture& f) { return overrides_set_body(f.workspace, f.data.path(), overrides, {}); }},
      {"studio_save new",
       [&](Fixture& f) { return studio_save_body(f.workspace, f.data.path(), std::nullopt, "New", "sky"); }},
      {"studio_save rename",
       [&](Fixture& f) { return studio_save_body(f.workspace, f.data.path(), studio_id, "Renamed", "teal"); }},
      {"studio_remove", [&](Fixture& f) { return studio_remove_body(f.workspace, f.data.path(), studio_id); }},
      {"studio_logo", [&](Fixture& f) { return set_studio_logo(f.workspace, f.data.path(), studio_id, "data:x"); }},
      {"state_reset", [&](Fixture& f) { return state_reset_body(f.workspace, f.data.path(), std::nullopt); }},
  };
  for (const auto& [name, body] : bodies) {
    SCOPED_TRACE(name);
    Fixture f;
    // Each case starts from one saved studio, then its id and an app-studio override naming it are
    // forced under the lock.
    ASSERT_TRUE(studio_save_body(f.workspace, f.data.path(), std::nullopt, "Acme", "sky"));
    {
      auto held = f.workspace.lock();
      (*held)->studios[0].id = studio_id;
      (*held)->overrides.app_studio = {{kIos, studio_id}};
    }
    const Workspace before = f.snapshot();
    // Writes the forced id to disk, so file_before matches memory.
    ASSERT_TRUE(save_workspace(f.data.path(), before));
    const std::string file_before = f.state_text();
    std::filesystem::create_directories(f.data / "state.json.tmp");  // makes every save fail
    // The folder listing, taken after the blocking folder exists, shows whether a failed body
    // leaves a backup or temporary file behind.
    const auto folder_before = names_in(f.data.path());

    const auto result = body(f);
    ASSERT_FALSE(result);
    // The refusal is the system text for EISDIR, because the blocking path is a directory where
    // the save expects to write a file.
    EXPECT_EQ(result.error().message, std::strerror(EISDIR));
    EXPECT_EQ(f.snapshot(), before);
    EXPECT_FALSE(switched.load()) << "a channel that was not saved was not switched";
    // Nothing moved either: state.json is where it was, with its bytes, and no backup is left.
    EXPECT_EQ(f.state_text(), file_before);
    EXPECT_EQ(names_in(f.data.path()), folder_before);

    // The disk takes saves again: an unrelated change writes the workspace as it was.
    std::filesystem::remove(f.data / "state.json.tmp");
    // A rename after the failed body saves `before` plus the new name only, which shows that the
    // failed change did not stay in memory waiting for the next save.
    ASSERT_TRUE(studio_save_body(f.workspace, f.data.path(), studio_id, "Acme 2", "sky"));
    Workspace expected = before;
    expected.studios[0].name = "Acme 2";
    EXPECT_EQ(f.state_text(), state_json_text(expected));
  }
}

// ---- Overrides -----------------------------------------------------------------------------

TEST(OverridesSet, KeysAreCheckedInListOrderWithTheirMessages) {
  // Upper-case hex in the account id gets 'bad account id', a different message from the shape
  // refusal.
  const std::string ios_upper = "ios:0123456789ABCDEF:1";
  // The base key's app id 123 passes, while a 21-digit one fails with the shape message.
  const std::string ios_long = std::string("ios:") + kAccount + ":" + repeat("1", 21);
  const std::string shape = ": ios:<account>:<app id> or android:<account>:<package>";
  const auto android = [](std::string_view package) {
    return std::string("android:") + kAccount + ":" + std::string(package);
  };
  // Project ids may be 1 to 64 bytes: 64 passes, while 65 and empty fail.
  const std::string id64 = repeat("p", 64);
  const std::string id65 = repeat("p", 65);
  struct Case {
    const char* what;
    Overrides overrides;
    std::string refusal;  // empty: accepted
  };
  // Brace order is pairs, unpairs, links, app studio, ignored. A package needs two or more
  // non-empty dot-separated parts, a first part not starting with a digit, and no hyphen. Ignored
  // entries take the project, account or app prefix with content. The iOS side of a pair is parsed
  // first, so an empty pair reports it.
  const std::vector<Case> cases = {
      {"no entries", {}, ""},
      {"a pair", {{{kIos, kAndroid}}, {}, {}, {}, {}}, ""},
      {"pair sides swapped", {{{kAndroid, kAndroid}}, {}, {}, {}, {}}, "pair: an iOS key and an Android key"},
      {"unpair sides swapped", {{}, {{kIos, kIos}}, {}, {}, {}}, "pair: an iOS key and an Android key"},
      {"upper-case account id",
       {{{ios_upper, kAndroid}}, {}, {}, {}, {}},
       "store app key " + ios_upper + ": bad account id"},
      {"ios parsed before android", {{{"", ""}}, {}, {}, {}, {}}, "store app key : bad account id"},
      {"21-digit app id", {{}, {}, {{ios_long, "p"}}, {}, {}}, "store app key " + ios_long + shape},
      {"unknown platform word",
       {{}, {}, {{std::string("mac:") + kAccount + ":1", "p"}}, {}, {}},
       std::string("store app key mac:") + kAccount + ":1" + shape},
      {"package com.example", {{}, {}, {{android("com.example"), "p"}}, {}, {}}, ""},
      {"package second part starts with a digit", {{}, {}, {{android("com.1x"), "p"}}, {}, {}}, ""},
      {"package of one part",
       {{}, {}, {{android("com"), "p"}}, {}, {}},
       "store app key " + android("com") + shape},
      {"package with an empty part",
       {{}, {}, {{android("com..x"), "p"}}, {}, {}},
       "store app key " + android("com..x") + shape},
      {"package with a hyphen",
       {{}, {}, {{android("com.ex-ample"), "p"}}, {}, {}},
       "store app key " + android("com.ex-ample") + shape},
      {"package starting with a digit",
       {{}, {}, {{android("1com.x"), "p"}}, {}, {}},
       "store app key " + android("1com.x") + shape},
      {"link project of 64 bytes", {{}, {}, {{kIos, id64}}, {}, {}}, ""},
      {"link project empty", {{}, {}, {{kIos, ""}}, {}, {}}, "link: project id"},
      {"link project of 65 bytes", {{}, {}, {{kIos, id65}}, {}, {}}, "link: project id"},
      {"app studio of a folder", {{}, {}, {}, {{"project:" + id64, "s"}}, {}}, ""},
      {"app studio of a store app", {{}, {}, {}, {{kAndroid, id64}}, {}}, ""},
      {"app studio key project: alone", {{}, {}, {}, {{"project:", "s"}}, {}}, "app studio: project id"},
      {"app studio project of 65 bytes",
       {{}, {}, {}, {{"project:" + id65, "s"}}, {}},
       "app studio: project id"},
      {"app studio other key",
       {{}, {}, {}, {{"folder:x", "s"}}, {}},
       "store app key folder:x: bad account id"},
      {"app studio studio of 65 bytes", {{}, {}, {}, {{kIos, id65}}, {}}, "app studio: studio id"},
      {"ignored entries of every kind",
       {{},
        {},
        {},
        {},
        {"project:p1:ios", "project:p1", "account:" + std::string(kAccount), "app:" + kAndroid}},
       ""},
      {"ignored upper-case account",
       {{}, {}, {}, {}, {"account:0123456789ABCDEF"}},
       "ignored: bad entry 'account:0123456789ABCDEF'"},
      {"ignored other prefix", {{}, {}, {}, {}, {"studio:x"}}, "ignored: bad entry 'studio:x'"},
      {"ignored app: alone", {{}, {}, {}, {}, {"app:"}}, "ignored: bad entry 'app:'"},
      {"ignored project: alone", {{}, {}, {}, {}, {"project:"}}, "ignored: bad entry 'project:'"},
      {"ignored without a colon", {{}, {}, {}, {}, {"everything"}}, "ignored: bad entry 'everything'"},
      {"pairs before unpairs before ignored",
       {{{kIos, kIos}}, {{"", ""}}, {}, {}, {"bad"}},
       "pair: an iOS key and an Android key"},
      {"unpairs before links",
       {{}, {{kIos, kIos}}, {{kIos, ""}}, {}, {}},
       "pair: an iOS key and an Android key"},
      {"links before app studio", {{}, {}, {{kIos, ""}}, {{"project:", ""}}, {}}, "link: project id"},
      {"app studio before ignored", {{}, {}, {}, {{"project:", ""}}, {"bad"}}, "app studio: project id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    Overrides earlier;
    // A stored list that a refused case must leave in place.
    earlier.ignored = {"project:kept"};
    ASSERT_TRUE(overrides_set_body(f.workspace, f.data.path(), earlier, {}));
    const std::string before = f.state_text();
    int mirrored = 0;
    // The mirror callback runs once, only after every check passes, and already sees the new
    // overrides in the workspace.
    const auto result = overrides_set_body(f.workspace, f.data.path(), c.overrides, [&](const Workspace& ws) {
      ++mirrored;
      EXPECT_EQ(ws.overrides, c.overrides);
      return std::expected<bool, std::string>(true);
    });
    if (c.refusal.empty()) {
      ASSERT_TRUE(result) << result.error().message;
      EXPECT_EQ(result->dump(), overrides_to_json(c.overrides).dump());
      EXPECT_EQ(f.snapshot().overrides, c.overrides);
      EXPECT_EQ(mirrored, 1);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().message, c.refusal);
      EXPECT_EQ(f.state_text(), before);
      EXPECT_EQ(f.snapshot().overrides, earlier);
      EXPECT_EQ(mirrored, 0);
    }
  }
}

TEST(OverridesSet, AtMost2000EntriesCountedBeforeAnyKey) {
  Fixture f;
  Overrides full;
  // 500 + 500 + 500 + 250 + 250 makes exactly 2000 entries, which is still accepted.
  full.pairs.assign(500, Pair{kIos, kAndroid});
  full.unpairs.assign(500, Pair{kIos, kAndroid});
  full.links.assign(500, Link{kIos, "p"});
  full.app_studio.assign(250, AppStudio{"project:p", "s"});
  full.ignored.assign(250, "project:p");
  EXPECT_TRUE(overrides_set_body(f.workspace, f.data.path(), full, {}));

  Overrides too_many;
  // 2001 entries of invalid text get 'too many overrides', so the count is checked before any key
  // is parsed.
  too_many.ignored.assign(2001, "not an entry");
  EXPECT_EQ(message_of(overrides_set_body(f.workspace, f.data.path(), too_many, {})), "too many overrides");
}

TEST(OverridesSet, AFailedMirrorIsNoFailureOfTheCommand) {
  Fixture f;
  Overrides overrides;
  overrides.ignored = {"app:" + kIos};
  // The mirror's failure is not passed on: the command succeeds and state.json still holds the new
  // overrides.
  const auto result = overrides_set_body(f.workspace, f.data.path(), overrides, [](const Workspace&) {
    return std::expected<bool, std::string>(std::unexpected(std::string("no registry")));
  });
  ASSERT_TRUE(result);
  Workspace expected = default_workspace();
  expected.overrides = overrides;
  EXPECT_EQ(f.state_text(), state_json_text(expected));
}

// ---- Studios -------------------------------------------------------------------------------

TEST(StudioSave, NamesAndColoursAreCheckedBeforeAnythingIsStored) {
  const std::string name_refusal = "studio name: 1 to 48 characters";
  const std::string colour_refusal = "colour: one of indigo, violet, rose, amber, emerald, teal, sky, slate";
  struct Case {
    std::string name;
    std::string color;
    std::string stored_or_refusal;  // the stored name, or the refusal when `refused`
    bool refused;
  };
  // Names are trimmed at both ends, including U+3000 and U+2003, and then count 1 to 48
  // characters, not bytes: 48 three-byte characters pass and 49 fail. Tab, newline and NEL inside
  // are refused, a no-break space inside stays, and the name is checked before the colour.
  const std::vector<Case> cases = {
      {repeat("界", 48), "indigo", repeat("界", 48), false},
      {repeat("界", 49), "indigo", name_refusal, true},
      {"   ", "indigo", name_refusal, true},
      {"", "indigo", name_refusal, true},
      {"  Acme Games  ", "indigo", "Acme Games", false},
      {"\u3000Acme\u2003", "indigo", "Acme", false},
      {"A\tB", "indigo", name_refusal, true},
      {"A\nB", "indigo", name_refusal, true},
      {"A\u0085B", "indigo", name_refusal, true},
      {"A\u00a0B", "indigo", "A\u00a0B", false},
      {"Acme", "Indigo", colour_refusal, true},
      {"Acme", "", colour_refusal, true},
      {"   ", "Indigo", name_refusal, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " / " + c.color);
    Fixture f;
    const auto result = studio_save_body(f.workspace, f.data.path(), std::nullopt, c.name, c.color);
    if (c.refused) {
      EXPECT_EQ(message_of(result), c.stored_or_refusal);
      // Nothing is saved on refusal, so the fresh folder still has no state.json.
      EXPECT_EQ(f.state_text(), "<none>");
      EXPECT_TRUE(f.snapshot().studios.empty());
    } else {
      ASSERT_TRUE(result) << result.error().message;
      EXPECT_EQ((*result)["name"], c.stored_or_refusal);
      ASSERT_EQ(f.snapshot().studios.size(), 1u);
      EXPECT_EQ(f.snapshot().studios[0].name, c.stored_or_refusal);
    }
  }
  // Every colour in kStudioColors is accepted exactly as written; the 'Indigo' case above shows
  // that matching is case-sensitive.
  for (std::string_view color : kStudioColors) {
    Fixture f;
    EXPECT_TRUE(studio_save_body(f.workspace, f.data.path(), std::nullopt, "Acme", color)) << color;
  }
}

TEST(StudioSave, CreateThenChangeKeepsIdCreationLogoAndPlace) {
  Fixture f;
  const auto first = studio_save_body(f.workspace, f.data.path(), std::nullopt, "First", "rose");
  const auto second = studio_save_body(f.workspace, f.data.path(), std::nullopt, "Second", "sky");
  ASSERT_TRUE(first && second);
  const std::string id = (*first)["id"];
  // A new id is 16 lowercase hex characters, created is 20 characters long, logo starts as null,
  // and the answer's keys come in a fixed order.
  EXPECT_EQ(id.size(), 16u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_TRUE((*first)["logo"].is_null());
  EXPECT_EQ(std::string((*first)["created"]).size(), 20u);
  std::vector<std::string> keys;
  for (const auto& [key, value] : first->items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "color", "logo", "created"}));

  ASSERT_TRUE(set_studio_logo(f.workspace, f.data.path(), id, "data:image/png;base64,iVBORw=="));
  // Saving with an existing id edits in place: id, created, logo and list position stay, and the
  // new name is trimmed.
  const auto changed = studio_save_body(f.workspace, f.data.path(), id, " Renamed ", "amber");
  ASSERT_TRUE(changed);
  const Workspace ws = f.snapshot();
  ASSERT_EQ(ws.studios.size(), 2u);
  EXPECT_EQ(ws.studios[0].id, id);
  EXPECT_EQ(ws.studios[0].name, "Renamed");
  EXPECT_EQ(ws.studios[0].color, "amber");
  EXPECT_EQ(ws.studios[0].logo, "data:image/png;base64,iVBORw==");
  EXPECT_EQ(ws.studios[0].created, (*first)["created"]);
  EXPECT_EQ(changed->dump(), studio_to_json(ws.studios[0]).dump());
  EXPECT_EQ(f.state_text(), state_json_text(ws));

  // An id that is not in the list is refused as unknown rather than creating a studio.
  EXPECT_EQ(
      message_of(studio_save_body(f.workspace, f.data.path(), std::string("ffffffffffffffff"), "X", "sky")),
      "unknown studio");
}

TEST(StudioSave, AtMost100NewStudiosWhileChangesGoOn) {
  Fixture f;
  for (int i = 0; i < 100; ++i) {
    // Fills the list up to the cap of 100 with distinct names.
    ASSERT_TRUE(studio_save_body(f.workspace, f.data.path(), std::nullopt, "S" + std::to_string(i), "teal"));
  }
  const std::string before = f.state_text();
  // The cap counts only new studios: the 101st is refused and state.json stays the same, while
  // editing an existing one still succeeds.
  EXPECT_EQ(message_of(studio_save_body(f.workspace, f.data.path(), std::nullopt, "One more", "teal")),
            "at most 100 studios");
  EXPECT_EQ(f.state_text(), before);
  const std::string last = f.snapshot().studios.back().id;
  EXPECT_TRUE(studio_save_body(f.workspace, f.data.path(), last, "Changed", "slate"));
}

TEST(StudioRemove, DropsTheStudioAndEveryReferenceToIt) {
  Fixture f;
  const auto gone = studio_save_body(f.workspace, f.data.path(), std::nullopt, "Gone", "rose");
  const auto kept = studio_save_body(f.workspace, f.data.path(), std::nullopt, "Kept", "sky");
  ASSERT_TRUE(gone && kept);
  const std::string gone_id = (*gone)["id"], kept_id = (*kept)["id"];
  {
    // Accounts and app-studio overrides are set directly under the lock so that they point at both
    // studios.
    auto held = f.workspace.lock();
    (*held)->accounts = {Account{"a1", "Play", AccountKind::play, "t", gone_id, "p", {}},
                         Account{"a2", "Apple", AccountKind::apple, "t", kept_id, "q", {}}};
    (*held)->overrides.app_studio = {{"project:x", gone_id}, {kIos, kept_id}, {kAndroid, gone_id}};
  }
  const auto result = studio_remove_body(f.workspace, f.data.path(), gone_id);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->is_null());
  const Workspace ws = f.snapshot();
  ASSERT_EQ(ws.studios.size(), 1u);
  EXPECT_EQ(ws.studios[0].id, kept_id);
  // Accounts of the removed studio lose their studio while others keep theirs, and app-studio
  // entries naming it are dropped whether they are keyed by project or by store app.
  EXPECT_EQ(ws.accounts[0].studio, std::nullopt);
  EXPECT_EQ(ws.accounts[1].studio, kept_id);
  EXPECT_EQ(ws.overrides.app_studio, (std::vector<AppStudio>{{kIos, kept_id}}));
  EXPECT_EQ(f.state_text(), state_json_text(ws));
}

TEST(StudioRemove, AnUnknownIdAnswersNullAndSaves) {
  Fixture f;
  // Removing an unknown id is no error: it answers null and still writes the default workspace to
  // state.json.
  const auto result = studio_remove_body(f.workspace, f.data.path(), "nothing");
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->is_null());
  EXPECT_EQ(f.state_text(), state_json_text(default_workspace()));
}

TEST(StudioLogo, ImagesAreRecognisedByTheirFirstBytes) {
  const std::string png = "\x89PNG";
  const std::string webp12 = "RIFF" + std::string(4, '\0') + "WEBP";
  // Needs 4 bytes for PNG, 3 for JPEG and more than 12 for WebP, so 3 PNG bytes, 2 JPEG bytes and
  // exactly 12 WebP header bytes are refused; GIF and empty input do not match any of the three.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {png, "data:image/png;base64,iVBORw=="},
      {"\xFF\xD8\xFF", "data:image/jpeg;base64,/9j/"},
      {webp12 + "X", "data:image/webp;base64,UklGRgAAAABXRUJQWA=="},
      {webp12, ""},
      {png.substr(0, 3), ""},
      {"\xFF\xD8", ""},
      {"GIF89a", ""},
      {"", ""},
  };
  for (const auto& [bytes, url] : cases) {
    const auto made = logo_data_url(bytes);
    EXPECT_EQ(made.has_value(), !url.empty()) << bytes.size() << " bytes";
    EXPECT_EQ(text_of(made), url.empty() ? "logo: a PNG, JPEG or WebP image" : url);
  }
}

TEST(StudioLogo, PickedFilesByContentAndSize) {
  TempDir dir;
  const std::string png = "\x89PNG\r\n\x1a\n";
  struct Case {
    const char* name;
    std::string bytes;
    std::string prefix_or_refusal;
  };
  // The file's content decides and its extension is ignored. A file of exactly kMaxLogoBytes
  // passes, and one byte more is refused.
  const std::vector<Case> cases = {
      {"logo.jpg", png + "rest", "data:image/png;base64,"},
      {"notes.png", "just text", "logo: a PNG, JPEG or WebP image"},
      {"full.png", png + std::string(kMaxLogoBytes - png.size(), '\0'), "data:image/png;base64,"},
      {"big.png", png + std::string(kMaxLogoBytes + 1 - png.size(), '\0'), "logo: at most 256 KB"},
  };
  for (const Case& c : cases) {
    write_bytes(dir / c.name, c.bytes);
    const std::string got = text_of(read_logo_file(dir / c.name));
    EXPECT_TRUE(got.starts_with(c.prefix_or_refusal)) << c.name << ": " << got.substr(0, 60);
  }
  // A missing file answers with the system's text for ENOENT.
  EXPECT_EQ(text_of(read_logo_file(dir / "missing.png")), "No such file or directory");
}

TEST(StudioLogo, StoredOrClearedOnTheStudioFoundAfterTheDialog) {
  Fixture f;
  const auto made = studio_save_body(f.workspace, f.data.path(), std::nullopt, "Acme", "violet");
  ASSERT_TRUE(made);
  const std::string id = (*made)["id"];
  // find_studio returns an error only when the id is unknown, so an empty result means the studio
  // was found.
  EXPECT_FALSE(find_studio(f.workspace, id));
  EXPECT_EQ(find_studio(f.workspace, "0000000000000000")->message, "unknown studio");

  // Passing no data URL clears the logo, and the change is saved like any other.
  const auto cleared = set_studio_logo(f.workspace, f.data.path(), id, std::nullopt);
  ASSERT_TRUE(cleared);
  EXPECT_TRUE((*cleared)["logo"].is_null());
  EXPECT_EQ(f.state_text(), state_json_text(f.snapshot()));

  ASSERT_TRUE(studio_remove_body(f.workspace, f.data.path(), id));
  const std::string before = f.state_text();
  // After removal the logo setter finds no studio and leaves the file unchanged, which covers a
  // studio removed while a file dialog was open.
  EXPECT_EQ(message_of(set_studio_logo(f.workspace, f.data.path(), id, "data:image/png;base64,iVBORw==")),
            "unknown studio");
  EXPECT_EQ(f.state_text(), before);
}

// ---- Whole workspace -----------------------------------------------------------------------

TEST(WorkspaceGet, StudiosOverridesAndSettingsInThatOrder) {
  Fixture f;
  const auto fresh = workspace_get_body(f.workspace);
  ASSERT_TRUE(fresh);
  // A fresh workspace answers with its defaults; comparing the raw string pins the values and the
  // key order together.
  EXPECT_EQ(
      fresh->dump(),
      R"({"studios":[],"overrides":{"pairs":[],"unpairs":[],"links":[],"appStudio":[],"ignored":[]},)"
      R"("settings":{"refresh":{"autoMinutes":0,"onLaunch":false,"parallel":4,"icons":true,"autoRead":true,)"
      R"("everyMinutes":15},"cache":{"keepDays":30},"notify":{"reviewState":true,"rejected":true,)"
      R"("approved":true,"live":true,"lowReviews":true,"crash":true,"quietHours":{"enabled":false,)"
      R"("from":"23:00","to":"08:00"}},"channel":"stable"}})");

  const auto studio = studio_save_body(f.workspace, f.data.path(), std::nullopt, "Acme", "sky");
  ASSERT_TRUE(studio);
  const auto after = workspace_get_body(f.workspace);
  ASSERT_TRUE(after);
  // The studios list holds exactly the JSON that the save answered.
  EXPECT_EQ((*after)["studios"].dump(), "[" + studio->dump() + "]");
}

TEST(WorkspaceCommands, APoisonedLockRefusesEveryBody) {
  Fixture f;
  poison(f.workspace);
  std::atomic<bool> switched = false;
  const std::vector<std::pair<const char*, std::function<CommandResult()>>> bodies = {
      {"workspace_get", [&] { return workspace_get_body(f.workspace); }},
      {"settings_set",
       [&] { return settings_set_body(f.workspace, f.data.path(), *f.cache, switched, default_settings()); }},
      {"overrides_set", [&] { return overrides_set_body(f.workspace, f.data.path(), {}, {}); }},
      {"studio_save", [&] { return studio_save_body(f.workspace, f.data.path(), std::nullopt, "A", "sky"); }},
      {"studio_remove", [&] { return studio_remove_body(f.workspace, f.data.path(), "x"); }},
      {"studio_logo", [&] { return set_studio_logo(f.workspace, f.data.path(), "x", std::nullopt); }},
      {"state_reset", [&] { return state_reset_body(f.workspace, f.data.path(), std::nullopt); }},
  };
  // Each of the seven bodies, reads included, refuses with 'state poisoned', and none of them
  // writes state.json.
  for (const auto& [name, body] : bodies) EXPECT_EQ(message_of(body()), "state poisoned") << name;
  EXPECT_EQ(find_studio(f.workspace, "x")->message, "state poisoned");
  EXPECT_EQ(f.state_text(), "<none>");
}

// ---- Reset ---------------------------------------------------------------------------------

constexpr const char* kStamp = "20260101T120000Z";

TEST(StateReset, TheOldFileMovesAsideByteForByteAndTheDefaultTakesItsPlace) {
  Fixture f;
  // The old content is not a valid workspace, which shows that the move copies bytes as they are
  // without parsing them.
  const std::string old_text = "{\n  \"version\": 7,\n  \"whatever\": \"\xc3\xa9\"\n}\n";
  write_bytes(f.state_file(), old_text);
  Workspace ws = default_workspace();
  ws.version = 7;
  ws.studios.push_back(Studio{"0123456789abcdef", "Acme", "sky", std::nullopt, "t"});

  // On success the result holds the backup path when a file existed; its error side is the failure
  // text.
  const auto backup = reset_saved_state(ws, f.data.path(), kStamp);
  ASSERT_TRUE(backup) << backup.error();
  ASSERT_TRUE(*backup);
  // The backup is state.json.reset-<stamp>.bak in the same folder, built from the stamp passed in.
  EXPECT_EQ(**backup, f.data / "state.json.reset-20260101T120000Z.bak");
  EXPECT_EQ(read_bytes(**backup), old_text);
  // The workspace passed in is replaced by the defaults, and those defaults are what the new
  // state.json holds.
  EXPECT_EQ(ws, default_workspace());
  EXPECT_EQ(f.state_text(), state_json_text(default_workspace()));
}

// A reset whose save fails puts state.json back: the same file (bytes, inode, mode), no
// backup left behind, and the workspace in memory as it was.
TEST(StateReset, AFailedSavePutsTheFileBackAsItWas) {
  // Runs once for an ordinary file and once with keep_state_file naming this file's device and
  // inode, so both paths have to restore it.
  for (const bool kept_from_loading : {false, true}) {
    SCOPED_TRACE(kept_from_loading ? "file kept from loading" : "ordinary file");
    Fixture f;
    const std::string old_text = "{\n  \"version\": 2,\n  \"odd\": \"\xc3\xa9\"\n}\n";
    write_bytes(f.state_file(), old_text);
    std::filesystem::permissions(f.state_file(), std::filesystem::perms(0640));
    struct stat found {};
    ASSERT_EQ(::stat(f.state_file().c_str(), &found), 0);
    Workspace ws = default_workspace();
    ws.settings.channel = "dev";
    if (kept_from_loading) ws.keep_state_file = KeptStateFile{true, found.st_dev, found.st_ino};
    const Workspace before = ws;
    std::filesystem::create_directories(f.data / "state.json.tmp");  // makes the save fail
    const auto names_before = names_in(f.data.path());

    const auto backup = reset_saved_state(ws, f.data.path(), kStamp);
    ASSERT_FALSE(backup);
    EXPECT_EQ(backup.error(), std::strerror(EISDIR));
    EXPECT_EQ(ws, before);
    EXPECT_EQ(read_bytes(f.state_file()), old_text);
    struct stat now {};
    ASSERT_EQ(::stat(f.state_file().c_str(), &now), 0);
    // The same inode and mode show that the original file was moved back rather than rewritten
    // from a copy.
    EXPECT_EQ(now.st_ino, found.st_ino);
    EXPECT_EQ(now.st_mode, found.st_mode);
    EXPECT_EQ(names_in(f.data.path()), names_before) << "no backup left behind";

    // Once the disk takes saves again the reset goes through as usual.
    std::filesystem::remove(f.data / "state.json.tmp");
    ASSERT_TRUE(reset_saved_state(ws, f.data.path(), kStamp));
    // reset_backup_name gives the same name as the path answered in the first reset test.
    EXPECT_EQ(read_bytes(f.data / reset_backup_name(kStamp)), old_text);
  }
}

TEST(StateReset, WithoutAFileThereIsNoBackupButAFreshFile) {
  Fixture f;
  Workspace ws = default_workspace();
  ws.settings.channel = "dev";
  const auto backup = reset_saved_state(ws, f.data.path(), kStamp);
  ASSERT_TRUE(backup);
  // The result succeeds with no path, because there was no file to move aside.
  EXPECT_FALSE(*backup);
  EXPECT_EQ(f.state_text(), state_json_text(default_workspace()));
}

TEST(StateReset, AnEarlierBackupOfTheSameSecondIsNeverReplaced) {
  Fixture f;
  write_bytes(f.state_file(), "current");
  write_bytes(f.data / reset_backup_name(kStamp), "earlier backup");
  Workspace ws = default_workspace();
  ws.settings.channel = "dev";
  const auto backup = reset_saved_state(ws, f.data.path(), kStamp);
  ASSERT_FALSE(backup);
  // A backup of the same stamp that already exists fails the reset with EEXIST's text; nothing is
  // moved or overwritten and memory keeps dev.
  EXPECT_EQ(backup.error(), "File exists");
  EXPECT_EQ(read_bytes(f.data / reset_backup_name(kStamp)), "earlier backup");
  EXPECT_EQ(f.state_text(), "current");
  EXPECT_EQ(ws.settings.channel, "dev");
}

TEST(StateReset, AFileKeptFromLoadingIsSafeOnceMovedAndSavingGoesOn) {
  for (bool file_present : {true, false}) {
    SCOPED_TRACE(file_present ? "kept file present" : "kept file gone");
    Fixture f;
    if (file_present) write_bytes(f.state_file(), "not json");
    Workspace ws = default_workspace();
    // Default values here mark whatever sits at state.json as kept.
    ws.keep_state_file = KeptStateFile{};  // whatever sits at state.json is kept
    ASSERT_TRUE(reset_saved_state(ws, f.data.path(), kStamp));
    // The reset clears the mark, and the following save succeeds whether or not a file was there.
    EXPECT_EQ(ws.keep_state_file, std::nullopt);
    ws.settings.channel = "beta";
    EXPECT_TRUE(save_workspace(f.data.path(), ws));
    if (file_present) {
      EXPECT_EQ(read_bytes(f.data / reset_backup_name(kStamp)), "not json");
    }
  }
}

TEST(StateReset, TheAnswerWritesTheHomeFolderAsTilde) {
  Fixture f;
  write_bytes(f.state_file(), "{}");
  // The data folder's parent serves as home, so the answered path starts with ~/ and the data
  // folder's name.
  const std::filesystem::path home = f.data.path().parent_path();
  const auto answer = state_reset_body(f.workspace, f.data.path(), home);
  ASSERT_TRUE(answer);
  const std::string text = *answer;
  EXPECT_TRUE(text.starts_with("~/" + f.data.path().filename().string() + "/state.json.reset-")) << text;
  EXPECT_TRUE(text.ends_with(".bak")) << text;
}

TEST(StateReset, WithoutAFileTheAnswerIsEmpty) {
  Fixture f;
  // With no previous file no backup is made, the answer is empty text, and a default state.json is
  // still written.
  const auto answer = state_reset_body(f.workspace, f.data.path(), std::nullopt);
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, "");
  EXPECT_EQ(f.state_text(), state_json_text(default_workspace()));
}

TEST(HomeAsTilde, EveryOccurrenceOfAKnownLongHome) {
  // Every occurrence of home is replaced, not only a leading one, while a home of '/' and an
  // absent home leave the text unchanged.
  const std::vector<std::tuple<std::string, std::optional<std::filesystem::path>, std::string>> cases = {
      {"/home/u/data/x.bak", std::filesystem::path("/home/u"), "~/data/x.bak"},
      {"/home/u/a/home/u/b", std::filesystem::path("/home/u"), "~/a~/b"},
      {"/srv/data/x.bak", std::filesystem::path("/home/u"), "/srv/data/x.bak"},
      {"/data/x.bak", std::filesystem::path("/"), "/data/x.bak"},
      {"/home/u/x", std::nullopt, "/home/u/x"},
  };
  for (const auto& [text, home, expected] : cases)
    EXPECT_EQ(with_home_as_tilde(text, home), expected) << text;
}

}  // namespace
}  // namespace tw
