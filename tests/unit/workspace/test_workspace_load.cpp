// Loading state.json at start: what each kind of file gives, what is kept aside, what is logged.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <utility>

#include "workspace/records.h"
#include "workspace/json.h"
#include "workspace/load.h"
#include "ordinary_user.h"
#include "workspace_test_support.h"

namespace tw {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

// Which copy of state.json, if any, a case expects the load to keep aside. Each kind other than
// none has a file-name pattern in copy_pattern. none means the directory must hold no copy and the
// load must report no backup.
enum class Copy { none, unreadable, older, newer, partial };

// The files beside state.json other than the temporary file.
std::vector<std::string> copies_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  // directory_iterator gives no set order. Callers therefore check only how many names come back,
  // or the single name, or erase a known name first. Subdirectories are listed as well as files.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name != "state.json" && name != "state.json.tmp") names.push_back(name);
  }
  return names;
}

// Builds the regex that the whole name of a kept copy must match, since it is used with
// regex_match. For older, the format number is the only variable part: format 1 gives
// state\.json\.v1\.bak, which matches only "state.json.v1.bak". The other kinds carry a stamp of
// eight digits, T, six digits and Z. For newer, that stamp follows the format number, so format 7
// yields "state.json.v7-" then the stamp then ".bak".
std::regex copy_pattern(Copy copy, std::uint32_t format) {
  switch (copy) {
    case Copy::unreadable:
      return std::regex(R"(state\.json\.unreadable-\d{8}T\d{6}Z)");
    case Copy::older:
      return std::regex("state\\.json\\.v" + std::to_string(format) + "\\.bak");
    case Copy::newer:
      return std::regex("state\\.json\\.v" + std::to_string(format) + R"(-\d{8}T\d{6}Z\.bak)");
    case Copy::partial:
      return std::regex(R"(state\.json\.partial-\d{8}T\d{6}Z\.bak)");
    case Copy::none:
      break;
  }
  // (?!) is an empty negative lookahead, so it matches no name at all. The test loop never asks
  // for Copy::none, because that branch is handled before copy_pattern is called.
  return std::regex("(?!)");
}

// A Project with only id, path and name set. The two optional members are empty and the last
// string is empty, which is what a record holding just id and path decodes to. Callers pass the
// name the load is expected to derive, for example "Rocket" from "/g/Rocket" when the file gives
// no name.
Project project(std::string id, std::string path, std::string name) {
  return Project{std::move(id), std::move(path), std::move(name), std::nullopt, std::nullopt, ""};
}

// Each with_ helper starts from a default Workspace and changes one part. An expected result then
// differs from the default only where its case says so.
Workspace with_projects(std::vector<Project> projects) {
  Workspace ws;
  ws.projects = std::move(projects);
  return ws;
}

Workspace with_version(std::uint32_t version) {
  Workspace ws;
  ws.version = version;
  return ws;
}

// A plain function pointer is enough here, because the table passes only lambdas that capture
// nothing, and those convert to it.
Workspace with_settings(void (*change)(Settings&)) {
  Workspace ws;
  change(ws.settings);
  return ws;
}

// Expected for every file whose text does not parse as one JSON object. That includes an empty
// file, a non-object value, a truncated object, text after the object, a second object, a number
// out of double range and a lone surrogate escape. Raw bytes that are not valid UTF-8 get the
// "unreadable (...)" message instead.
constexpr const char* kNotAnObject = "state.json is not a JSON object: started empty";

// One row of the table. file holds the exact bytes written to state.json. messages are the
// expected messages in order. workspace is the expected result of the load.
struct FileCase {
  const char* name;
  std::string file;
  std::vector<std::string> messages;
  Copy copy;
  std::uint32_t format_found;  // also names the copy of an older or newer format
  Workspace workspace;
};

// Every kind of file, through the whole load: messages, result, the copy kept aside (the exact
// bytes found) and what became of state.json (rewritten only after a migration).
TEST(WorkspaceLoad, EachKindOfFile) {
  // The reason expected inside the parentheses for the three invalid UTF-8 files: a bad
  // continuation byte, an overlong encoding and an encoded surrogate.
  const std::string bad_utf8 = "not valid UTF-8";
  // Some derived expectations in the table. A missing, non-integer, negative or null version
  // counts as format 1 and gives the copy state.json.v1.bak. "version 0" is kept as format 0. Any
  // version above 4294967295, the largest u32, is reported as that value, even beyond 64 bits. A
  // field that is repeated, or a second project with the same id, loses data without any message,
  // yet still gets a partial copy.
  const FileCase cases[] = {
      {"empty file", "", {kNotAnObject}, Copy::unreadable, 0, {}},
      {"array", "[]", {kNotAnObject}, Copy::unreadable, 0, {}},
      {"null", "null", {kNotAnObject}, Copy::unreadable, 0, {}},
      {"number", "2", {kNotAnObject}, Copy::unreadable, 0, {}},
      {"truncated object",
       R"({"version": 2, "projects": [{"id": "a")",
       {kNotAnObject},
       Copy::unreadable,
       0,
       {}},
      {"text after the object", R"({"version": 2} x)", {kNotAnObject}, Copy::unreadable, 0, {}},
      {"two objects", "{}{}", {kNotAnObject}, Copy::unreadable, 0, {}},
      {"number out of range", R"({"version": 2, "x": 1e400})", {kNotAnObject}, Copy::unreadable, 0, {}},
      {"lone surrogate escape", R"({"version": 2, "x": "\ud800"})", {kNotAnObject}, Copy::unreadable, 0, {}},
      {"invalid UTF-8 byte",
       "{\"version\": 2, \"projects\": [{\"id\": \"a\", \"path\": \"\xC3\x28\"}]}",
       {"state.json unreadable (" + bad_utf8 + ")"},
       Copy::unreadable,
       0,
       {}},
      {"overlong UTF-8",
       "{\"x\": \"\xC0\xAF\"}",
       {"state.json unreadable (" + bad_utf8 + ")"},
       Copy::unreadable,
       0,
       {}},
      {"UTF-8 surrogate",
       "{\"x\": \"\xED\xA0\x80\"}",
       {"state.json unreadable (" + bad_utf8 + ")"},
       Copy::unreadable,
       0,
       {}},

      {"no version", "{}", {}, Copy::older, 1, {}},
      {"version 0",
       R"({"version": 0, "projects": [{"id": "a", "path": "/g/Rocket"}]})",
       {},
       Copy::older,
       0,
       with_projects({project("a", "/g/Rocket", "Rocket")})},
      {"version 1", R"({"version": 1})", {}, Copy::older, 1, {}},
      {"version as text", R"({"version": "2"})", {}, Copy::older, 1, {}},
      {"version as fraction", R"({"version": 2.0})", {}, Copy::older, 1, {}},
      {"negative version", R"({"version": -3})", {}, Copy::older, 1, {}},
      {"null version", R"({"version": null})", {}, Copy::older, 1, {}},
      {"byte order mark (allowed to be ignored)", "\xEF\xBB\xBF{\"version\": 2}", {}, Copy::none, 2, {}},
      {"format 1 settings as text", R"({"version": 1, "settings": "text"})", {}, Copy::older, 1, {}},
      {"format 1 overrides as list", R"({"version": 1, "overrides": []})", {}, Copy::older, 1, {}},

      {"format 2",
       R"({"version": 2, "settings": {"channel": "beta"}})",
       {},
       Copy::none,
       2,
       with_settings([](Settings& s) { s.channel = "beta"; })},
      {"format 7",
       R"({"version": 7, "projects": [["a", "/g/Rocket", "R"]], "future": {"kept": "elsewhere"}})",
       {"state.json is format 7, newer than this app (2): read what it understands"},
       Copy::newer,
       7,
       [] {
         // The newer file's project is a three-element positional array. The unknown "future"
         // member adds no message of its own.
         Workspace ws = with_projects({project("a", "/g/Rocket", "R")});
         // The loaded workspace keeps the version it read, 7, rather than this app's 2.
         ws.version = 7;
         return ws;
       }()},
      {"huge version",
       R"({"version": 99999999999})",
       {"state.json is format 4294967295, newer than this app (2): read what it understands"},
       Copy::newer,
       4294967295u,
       with_version(4294967295u)},
      {"version beyond 64 bits",
       R"({"version": 123456789012345678901234567890})",
       {"state.json is format 4294967295, newer than this app (2): read what it understands"},
       Copy::newer,
       4294967295u,
       with_version(4294967295u)},

      {"settings out of width",
       R"({"version": 2, "settings": {"refresh": {"parallel": 300}}})",
       {"settings reset to defaults: invalid value: integer `300`, expected u8"},
       Copy::partial,
       2,
       {}},
      {"settings beyond what settings_set accepts",
       R"({"version": 2, "settings": {"refresh": {"parallel": 200}}})",
       {},
       Copy::none,
       2,
       with_settings([](Settings& s) { s.refresh.parallel = 200; })},
      {"settings as text",
       R"({"version": 2, "settings": "text"})",
       {"settings reset to defaults: invalid type: string \"text\", expected struct Settings"},
       Copy::partial,
       2,
       {}},
      {"settings null", R"({"version": 2, "settings": null})", {}, Copy::none, 2, {}},
      {"settings negative",
       R"({"version": 2, "settings": {"cache": {"keepDays": -1}}})",
       {"settings reset to defaults: invalid value: integer `-1`, expected u32"},
       Copy::partial,
       2,
       {}},
      {"settings duplicate",
       R"({"version": 2, "settings": {"channel": "a", "channel": "b"}})",
       {"settings reset to defaults: duplicate field `channel`"},
       Copy::partial,
       2,
       {}},
      {"settings deep null",
       R"({"version": 2, "settings": {"notify": {"quietHours": {"from": null}}}})",
       {"settings reset to defaults: invalid type: null, expected a string"},
       Copy::partial,
       2,
       {}},
      {"overrides entry incomplete",
       R"({"version": 2, "overrides": {"ignored": ["account:x"], "pairs": [{"ios": "i"}]}})",
       {"overrides reset to defaults: missing field `android`"},
       Copy::partial,
       2,
       {}},
      {"overrides as list",
       R"({"version": 2, "overrides": []})",
       {"overrides reset to defaults: invalid type: sequence, expected struct Overrides"},
       Copy::partial,
       2,
       {}},
      {"list section not a list",
       R"({"version": 2, "projects": {}, "accounts": 3, "menuPins": "x"})",
       {},
       Copy::partial,
       2,
       {}},
      {"sections keep their order of messages",
       R"({"version": 2, "menuPins": [1], "settings": 1, "overrides": 1, "studios": [1], "projects": [1]})",
       {"projects[0] dropped: invalid type: integer `1`, expected struct Project",
        "studios[0] dropped: invalid type: integer `1`, expected struct Studio",
        "overrides reset to defaults: invalid type: integer `1`, expected struct Overrides",
        "settings reset to defaults: invalid type: integer `1`, expected struct Settings",
        "menuPins[0] dropped: invalid type: integer `1`, expected struct PinRecord"},
       Copy::partial,
       2,
       {}},
      {"records dropped, the others kept",
       R"({"version": 2, "projects": [{"id": "a", "path": "/a"}, {"id": "b"}, {"id": "c", "path": "/c"}]})",
       {"projects[1] dropped: missing field `path`"},
       Copy::partial,
       2,
       with_projects({project("a", "/a", "a"), project("c", "/c", "c")})},
      {"unknown top-level member",
       R"({"version": 2, "future": {"kept": "elsewhere"}})",
       {},
       Copy::partial,
       2,
       {}},
      {"top-level member twice (the last counts)",
       R"({"version": 2, "settings": {"channel": "dev"}, "settings": {"channel": "beta"}})",
       {},
       Copy::partial,
       2,
       with_settings([](Settings& s) { s.channel = "beta"; })},
      {"a studio without colour and an override entry without android",
       R"({"version": 2, "studios": [{"id": "s", "name": "S", "created": "t"}],
           "overrides": {"pairs": [{"ios": "i"}], "ignored": ["account:x"]}})",
       {"studios[0] dropped: missing field `color`", "overrides reset to defaults: missing field `android`"},
       Copy::partial,
       2,
       {}},
      {"null sections lose nothing",
       R"({"version": 2, "projects": null, "overrides": null, "settings": null, "menuPins": null})",
       {},
       Copy::none,
       2,
       {}},
      {"same project id twice",
       R"({"version": 2, "projects": [{"id": "a", "path": "/one"}, {"id": "a", "path": "/two"}]})",
       {},
       Copy::partial,
       2,
       with_projects({project("a", "/one", "one")})},
      {"unknown member of a studio",
       R"({"version": 2, "studios": [{"id": "s", "name": "S", "color": "#fff", "created": "t", "tagline": "x"}]})",
       {},
       Copy::partial,
       2,
       [] {
         // The unknown "tagline" is ignored and the studio still loads. The case expects a partial
         // copy because a save would drop that member.
         Workspace ws;
         ws.studios = {Studio{"s", "S", "#fff", std::nullopt, "t"}};
         return ws;
       }()},
      {"unknown member inside settings.refresh",
       R"({"version": 2, "settings": {"refresh": {"parallel": 3, "burst": 9}}})",
       {},
       Copy::partial,
       2,
       with_settings([](Settings& s) { s.refresh.parallel = 3; })},
      {"unknown member of an app folder",
       R"({"version": 2, "projects": [{"id": "a", "path": "/a", "name": "A", "color": "red"}]})",
       {},
       Copy::partial,
       2,
       with_projects({project("a", "/a", "A")})},
      {"unknown member of an account",
       R"({"version": 2, "accounts": [{"id": "a", "label": "L", "kind": "play", "created": "t", "vendor": "9"}]})",
       {},
       Copy::partial,
       2,
       [] {
         // The account's three trailing optional members stay empty. The unknown "vendor" member
         // is not kept in the workspace.
         Workspace ws;
         ws.accounts = {Account{"a", "L", AccountKind::play, "t", std::nullopt, std::nullopt, std::nullopt}};
         return ws;
       }()},
      {"unknown member of a pin",
       R"({"version": 2, "menuPins": [{"path": ["m"], "x": 1, "y": 2, "w": 3}]})",
       {},
       Copy::partial,
       2,
       [] {
         // The members of PinRecord are the path, x and y. The unknown "w" is dropped.
         Workspace ws;
         ws.menu_pins = {PinRecord{{"m"}, 1, 2}};
         return ws;
       }()},
      {"unknown member of the overrides",
       R"({"version": 2, "overrides": {"ignored": ["account:x"], "muted": []}})",
       {},
       Copy::partial,
       2,
       [] {
         // The known "ignored" list survives, while the unknown "muted" is dropped.
         Workspace ws;
         ws.overrides.ignored = {"account:x"};
         return ws;
       }()},
      {"unknown member of an override entry",
       R"({"version": 2, "overrides": {"links": [{"key": "k", "project": "p", "note": "n"}]}})",
       {},
       Copy::partial,
       2,
       [] {
         // Only key and project are kept from the link, and "note" is dropped.
         Workspace ws;
         ws.overrides.links = {Link{"k", "p"}};
         return ws;
       }()},
      {"unknown member of the settings",
       R"({"version": 2, "settings": {"theme": "dark"}})",
       {},
       Copy::partial,
       2,
       {}},
      {"unknown member deep in the settings",
       R"({"version": 2, "settings": {"notify": {"quietHours": {"enabled": true, "days": [1]}}}})",
       {},
       Copy::partial,
       2,
       with_settings([](Settings& s) { s.notify.quiet_hours.enabled = true; })},
      {"records with every member known need no copy",
       R"({"version": 2, "studios": [{"id": "s", "name": "S", "color": "#fff", "logo": null, "created": "t"}],
           "settings": {"refresh": {"parallel": 3}, "notify": {"quietHours": {"enabled": true}}},
           "overrides": {"links": [{"key": "k", "project": "p"}]}})",
       {},
       Copy::none,
       2,
       [] {
         // "logo": null loads as an empty optional. Because every member is known and nothing is
         // dropped, this case expects no copy at all.
         Workspace ws;
         ws.studios = {Studio{"s", "S", "#fff", std::nullopt, "t"}};
         ws.settings.refresh.parallel = 3;
         ws.settings.notify.quiet_hours.enabled = true;
         ws.overrides.links = {Link{"k", "p"}};
         return ws;
       }()},
  };

  // Each case gets its own TempDir, so copies left by one case cannot be reused by the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_bytes(dir / "state.json", c.file);

    // Reads, decodes, and may keep a copy and rewrite state.json. Everything that follows checks
    // what happened on disk as well as what was returned.
    const WorkspaceLoad load = load_saved_workspace(dir.path());

    EXPECT_EQ(load.messages, c.messages);
    Workspace expected = c.workspace;
    EXPECT_EQ(load.workspace, expected);

    // Exactly one copy is allowed. It must hold the original bytes exactly, including a byte order
    // mark or invalid UTF-8, and load.backup must be its full path.
    const auto copies = copies_in(dir.path());
    if (c.copy == Copy::none) {
      EXPECT_THAT(copies, IsEmpty());
      EXPECT_FALSE(load.backup);
    } else {
      ASSERT_EQ(copies.size(), 1u);
      EXPECT_TRUE(std::regex_match(copies[0], copy_pattern(c.copy, c.format_found))) << copies[0];
      EXPECT_EQ(load.backup, dir / copies[0]);
      EXPECT_EQ(read_bytes(dir / copies[0]), c.file);
    }

    // Only an older format is migrated. For example, "version 1" gives migrated_from 1, and
    // state.json becomes exactly state_json_text of the expected workspace. Every other case
    // leaves state.json byte for byte as written, even when records were dropped.
    if (c.copy == Copy::older) {
      EXPECT_EQ(load.migrated_from, c.format_found);
      EXPECT_EQ(read_bytes(dir / "state.json"), state_json_text(expected));
    } else {
      EXPECT_FALSE(load.migrated_from);
      EXPECT_EQ(read_bytes(dir / "state.json"), c.file);
    }
  }
}

// One record of a list section that cannot be read: the reason, and nothing else lost.
TEST(WorkspaceLoad, RecordReasons) {
  // Each element is put alone into its section's list, so the dropped index is always 0.
  // Positional arrays must have exactly 6 members for a project, 7 for an account and 3 for a pin.
  // The account kind is matched with case. Pin coordinates must fit i32. A number beyond 64 bits
  // is reported as 18446744073709551615.
  const struct {
    const char* section;
    const char* element;
    const char* reason;
  } cases[] = {
      {"projects", R"({"id": "a"})", "missing field `path`"},
      {"projects", R"({"path": "/p"})", "missing field `id`"},
      {"projects", R"({"id": "a", "path": "/p", "id": "b"})", "duplicate field `id`"},
      {"projects", R"({"path": "/p", "id": 5})", "invalid type: integer `5`, expected a string"},
      {"projects", R"("text")", "invalid type: string \"text\", expected struct Project"},
      {"projects", R"(true)", "invalid type: boolean `true`, expected struct Project"},
      {"projects", R"(null)", "invalid type: null, expected struct Project"},
      {"projects", R"({"id": "a", "path": "/p", "name": null})", "invalid type: null, expected a string"},
      {"projects", R"({"id": "a", "path": "/p", "added": null})", "invalid type: null, expected a string"},
      {"projects", R"({"id": "a", "path": "/p", "playAccount": true})",
       "invalid type: boolean `true`, expected a string"},
      {"projects", R"({"id": "a", "path": ["/p"]})", "invalid type: sequence, expected a string"},
      {"projects", R"(["a", "/p", "n", null, null, "t", "extra"])",
       "invalid length 7, expected struct Project with 6 elements"},
      {"projects", R"(["a"])", "invalid length 1, expected struct Project with 6 elements"},
      {"projects", R"([])", "invalid length 0, expected struct Project with 6 elements"},
      {"projects", R"(["a", 2])", "invalid type: integer `2`, expected a string"},
      {"accounts", R"({"id": "a", "label": "l", "kind": "steam", "created": "t"})",
       "unknown variant `steam`, expected `play` or `apple`"},
      {"accounts", R"({"id": "a", "label": "l", "kind": "Play", "created": "t"})",
       "unknown variant `Play`, expected `play` or `apple`"},
      {"accounts", R"({"id": "a", "label": "l", "kind": 1, "created": "t"})",
       "invalid type: integer `1`, expected `play` or `apple`"},
      {"accounts", R"({"id": "a", "label": "l", "kind": "play"})", "missing field `created`"},
      {"accounts", R"({"ID": "a", "label": "l", "kind": "play", "created": "t"})", "missing field `id`"},
      {"accounts", R"(["a", "l", "play", "t", null, null, null, 1])",
       "invalid length 8, expected struct Account with 7 elements"},
      {"studios", R"({"id": "s", "name": "n", "color": "teal"})", "missing field `created`"},
      {"studios", R"({"id": "s", "name": "n", "color": "teal", "created": "t", "logo": {}})",
       "invalid type: map, expected a string"},
      {"menuPins", R"({"path": ["a", 1], "x": 0, "y": 0})", "invalid type: integer `1`, expected a string"},
      {"menuPins", R"({"path": "a", "x": 0, "y": 0})", "invalid type: string \"a\", expected a sequence"},
      {"menuPins", R"({"path": [], "x": 2147483648, "y": 0})",
       "invalid value: integer `2147483648`, expected i32"},
      {"menuPins", R"({"path": [], "x": -2147483649, "y": 0})",
       "invalid value: integer `-2147483649`, expected i32"},
      {"menuPins", R"({"path": [], "x": 1.5, "y": 0})", "invalid type: floating point `1.5`, expected i32"},
      {"menuPins", R"({"path": [], "x": 123456789012345678901234567890, "y": 0})",
       "invalid value: integer `18446744073709551615`, expected i32"},
      {"menuPins", R"({"path": [], "x": 0, "y": 0, "x": 1})", "duplicate field `x`"},
      {"menuPins", R"([["a"], 1])", "invalid length 2, expected struct PinRecord with 3 elements"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + " " + c.element);
    // For section "projects" and element {"id": "a"}, this builds {"version": 2, "projects":
    // [{"id": "a"}]}.
    const std::string file = std::string(R"({"version": 2, ")") + c.section + R"(": [)" + c.element + "]}";
    TempDir dir;
    write_bytes(dir / "state.json", file);

    const WorkspaceLoad load = load_saved_workspace(dir.path());

    // The expected message is exactly one line, and since the only record is dropped, the
    // workspace equals the default.
    EXPECT_THAT(load.messages, ElementsAre(std::string(c.section) + "[0] dropped: " + c.reason));
    EXPECT_EQ(load.workspace, default_workspace());
    ASSERT_TRUE(load.backup) << "the dropped record is kept in a copy";
    EXPECT_EQ(read_bytes(*load.backup), file);
    // A file of the current format is never rewritten at load, so state.json still holds the
    // dropped record.
    EXPECT_EQ(read_bytes(dir / "state.json"), file);
  }
}

// Within one list, records may be JSON objects or positional arrays.
TEST(WorkspaceLoad, RecordsAsObjectsOrPositionalArrays) {
  const std::string file = R"({"version": 2,
    "projects": [["p1", "/g/A", "A", "acc1", null, "t1"], {"id": "p2", "path": "/g/B", "unknown": [1]}],
    "accounts": [["acc1", "Play", "play", "t2"],
                 {"id": "acc2", "label": "Apple", "kind": "apple", "created": "t3", "studio": null,
                  "profile": "p", "developerId": "42"}],
    "studios": [["s1", "Studio", "teal", null, "t4"]],
    "menuPins": [[["a", "b"], -1, 2], {"y": 4, "x": 3, "path": []}]})";
  // decode_saved_workspace works on the parsed value and never touches disk. The parse result is
  // dereferenced directly, so this text must always parse.
  const DecodedWorkspace decoded = decode_saved_workspace(*parse_json_keeping_duplicates(file));
  EXPECT_THAT(decoded.messages, IsEmpty());
  EXPECT_EQ(decoded.format, 2u);

  Workspace expected;
  // p2 has no name, so it takes "B" from its path. Its unknown member produces no message, since
  // decoding reports only dropped or reset parts.
  expected.projects = {{"p1", "/g/A", "A", "acc1", std::nullopt, "t1"}, project("p2", "/g/B", "B")};
  expected.accounts = {{"acc1", "Play", AccountKind::play, "t2", std::nullopt, std::nullopt, std::nullopt},
                       {"acc2", "Apple", AccountKind::apple, "t3", std::nullopt, "p", "42"}};
  expected.studios = {{"s1", "Studio", "teal", std::nullopt, "t4"}};
  // The pin object lists y, x and path out of order, yet it decodes to {{}, 3, 4}. Object members
  // are therefore matched by name, not by position.
  expected.menu_pins = {{{"a", "b"}, -1, 2}, {{}, 3, 4}};
  EXPECT_EQ(decoded.workspace, expected);
}

// A name that is only whitespace counts as blank; this includes U+00A0, U+3000 and tab. A blank
// name is replaced by the last real component of the path, so trailing and repeated slashes are
// ignored and "games/." gives "games". When no such component exists, as with "/", "", "." or
// "/games/..", the name is "App". A non-blank name keeps its own spaces.
TEST(WorkspaceLoad, BlankNamesTakeTheFolderName) {
  const struct {
    const char* name;  // JSON text of the member
    const char* path;
    const char* loaded;
  } cases[] = {
      {R"("   ")", "/games/Rocket", "Rocket"},
      {R"("")", "/games/Rocket/", "Rocket"},
      {"null", "", nullptr},  // dropped, see RecordReasons
      {R"("\u00a0\u3000\t")", "games/Rocket", "Rocket"},
      {R"(" Rocket ")", "/games/Other", " Rocket "},
      {R"("")", "/", "App"},
      {R"("")", "", "App"},
      {R"("")", "/games/..", "App"},
      {R"("")", ".", "App"},
      {R"("")", "games/.", "games"},
      {R"("")", "//games//Nova//", "Nova"},
  };
  for (const auto& c : cases) {
    // The null row is listed only for reference and is skipped, because that record is dropped
    // rather than renamed.
    if (c.loaded == nullptr) continue;
    SCOPED_TRACE(std::string(c.name) + " " + c.path);
    const std::string file = std::string(R"({"version": 2, "projects": [{"id": "a", "path": )") +
                             nlohmann::json(c.path).dump() + R"(, "name": )" + c.name + "}]}";
    const DecodedWorkspace decoded = decode_saved_workspace(*parse_json_keeping_duplicates(file));
    ASSERT_EQ(decoded.workspace.projects.size(), 1u);
    EXPECT_EQ(decoded.workspace.projects[0].name, c.loaded);
  }
}

TEST(WorkspaceLoad, MissingFileGivesTheEmptyWorkspaceAndWritesNothing) {
  TempDir dir;
  std::vector<std::pair<std::string, std::string>> lines;
  // load_workspace reports through a sink that receives a level and a message. The test collects
  // every line the sink gets.
  const Workspace ws = load_workspace(dir.path(), [&](std::string_view level, std::string_view message) {
    lines.emplace_back(level, message);
  });
  EXPECT_EQ(ws, default_workspace());
  EXPECT_THAT(lines,
              ElementsAre(std::pair<std::string, std::string>(
                  "info", "saved state: 0 app folders (0 not found), 0 accounts, 0 studios, format 2")));
  // When there is no file, nothing is created: no state.json, no copy and no temporary file.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The file has no version, so it counts as format 1 and is migrated. Of the four projects, one is
// dropped, leaving 3 app folders. Two of those are "not found": one path is a regular file and one
// does not exist. Only games/Real, a directory, counts as found.
TEST(WorkspaceLoad, ReportNamesEverythingInOrder) {
  TempDir dir;
  std::filesystem::create_directories(dir / "games/Real");
  write_bytes(dir / "games/plain", "not a folder");
  const std::string real = (dir / "games/Real").string();
  const std::string plain = (dir / "games/plain").string();
  write_bytes(dir / "state.json", R"({"projects": [
      {"id": "1", "path": ")" + real + R"("}, {"id": "2", "path": ")" +
                                      plain + R"("},
      {"id": "3", "path": "/nowhere/at/all"}, {"id": "4"}],
    "accounts": [{"id": "a", "label": "A", "kind": "play", "created": "t"}],
    "studios": [{"id": "s", "name": "S", "color": "teal", "created": "t"}, 1]})");

  std::vector<std::pair<std::string, std::string>> lines;
  load_workspace(dir.path(), [&](std::string_view level, std::string_view message) {
    lines.emplace_back(level, message);
  });

  using Line = std::pair<std::string, std::string>;
  // The expected order is the summary first, then the migration, then each dropped record prefixed
  // "saved state: " in section order, and finally where the original was kept.
  EXPECT_THAT(
      lines,
      ElementsAre(Line("info", "saved state: 3 app folders (2 not found), 1 accounts, 1 studios, format 2"),
                  Line("info", "saved state migrated from format 1 to 2"),
                  Line("warn", "saved state: projects[3] dropped: missing field `path`"),
                  Line("warn",
                       "saved state: studios[1] dropped: invalid type: integer `1`, "
                       "expected struct Studio"),
                  Line("info", "saved state: original kept as " + (dir / "state.json.v1.bak").string())));
}

// A file read only in part is copied once: later starts before any save reuse the copy, and
// once a save has replaced the file nothing more is copied.
TEST(WorkspaceLoad, PartlyReadFileIsCopiedOnceAndNamedInTheReport) {
  TempDir dir;
  // The studio has no color, so it is dropped and the file is only partly read.
  const std::string file = R"({"version": 2, "studios": [{"id": "s", "name": "S", "created": "t"}]})";
  write_bytes(dir / "state.json", file);
  // An earlier copy of other bytes (of the same length) is not taken for this file's.
  const std::string other = "state.json.partial-20200101T000000Z.bak";
  std::string other_bytes = file;
  // The last byte is swapped for a space, so the other copy has the same length but different
  // content. Its name also matches the partial pattern, which is why it is erased from the list
  // below.
  other_bytes.back() = ' ';
  write_bytes(dir / other, other_bytes);
  using Line = std::pair<std::string, std::string>;
  std::vector<Line> lines;
  const auto sink = [&](std::string_view level, std::string_view message) { lines.emplace_back(level, message); };

  std::optional<std::string> copy;
  // There are two starts with no save in between. The second start must find and reuse the first
  // copy's name rather than make another copy.
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    lines.clear();
    const Workspace ws = load_workspace(dir.path(), sink);
    std::vector<std::string> copies = copies_in(dir.path());
    std::erase(copies, other);
    ASSERT_EQ(copies.size(), 1u);
    if (copy) {
      EXPECT_EQ(copies[0], *copy) << "the next start reuses the copy";
    }
    copy = copies[0];
    EXPECT_TRUE(std::regex_match(copies[0], copy_pattern(Copy::partial, 2))) << copies[0];
    EXPECT_EQ(read_bytes(dir / copies[0]), file);
    EXPECT_THAT(lines, ElementsAre(Line("info", "saved state: 0 app folders (0 not found), 0 accounts, 0 studios, format 2"),
                                   Line("warn", "saved state: studios[0] dropped: missing field `color`"),
                                   Line("info", "saved state: original kept as " + (dir / copies[0]).string())));
    // keep_state_file stays false here, where a copy exists. The folder case below sets it and
    // then refuses the save.
    EXPECT_FALSE(ws.keep_state_file);
  }
  // The unrelated older copy is never rewritten or removed.
  EXPECT_EQ(read_bytes(dir / other), other_bytes);

  // Once a save has replaced the file, nothing is left out and nothing more is copied.
  ASSERT_TRUE(save_workspace(dir.path(), load_saved_workspace(dir.path()).workspace));
  const WorkspaceLoad after_save = load_saved_workspace(dir.path());
  EXPECT_THAT(after_save.messages, IsEmpty());
  EXPECT_FALSE(after_save.backup);
  EXPECT_EQ(copies_in(dir.path()).size(), 2u);
}

// Where no copy can be made, saving never replaces the file that holds what the load left out.
TEST(WorkspaceLoad, PartlyReadFileThatCannotBeCopiedIsNeverReplaced) {
  // The directory permissions below would not stop a root process from writing, so the test cannot
  // work under root.
  TW_SKIP_AS_ROOT();
  TempDir dir;
  const std::string file = R"({"version": 2, "overrides": {"pairs": [{"ios": "i"}]}})";
  write_bytes(dir / "state.json", file);
  // With read and exec only, state.json can still be read, but no new file can be created beside
  // it, so the copy fails.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const WorkspaceLoad load = load_saved_workspace(dir.path());
  // Write access is restored before saving, so the refusal shown below can come only from the
  // missing copy and not from permissions.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
  const auto saved = save_workspace(dir.path(), load.workspace);
  EXPECT_FALSE(load.backup.has_value());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "state.json not overwritten: no copy of it could be kept");
  EXPECT_EQ(read_bytes(dir / "state.json"), file);
}

TEST(WorkspaceLoad, TemporaryFileOfASaveCutShortIsRemoved) {
  TempDir dir;
  Workspace ws = with_projects({project("a", "/g/Rocket", "Rocket")});
  ASSERT_TRUE(save_workspace(dir.path(), ws));
  // A truncated temporary file sits beside a complete state.json.
  write_bytes(dir / "state.json.tmp", R"({"version": 2, "proj)");

  // The load reads state.json, ignores the temporary file's content and removes that file.
  const WorkspaceLoad load = load_saved_workspace(dir.path());
  EXPECT_THAT(load.messages, IsEmpty());
  EXPECT_EQ(load.workspace, ws);
  EXPECT_FALSE(std::filesystem::exists(dir / "state.json.tmp"));
}

TEST(WorkspaceLoad, FailedMigrationIsRetriedAndTheFirstCopyKept) {
  TempDir dir;
  const std::string old_file = R"({"version": 1, "settings": {"channel": "beta"}})";
  write_bytes(dir / "state.json", old_file);
  // A directory at the temporary path makes writing the migrated file fail with EISDIR.
  std::filesystem::create_directories(dir / "state.json.tmp");  // makes every save fail

  // The workspace is still migrated in memory, as the channel shows, but state.json keeps the old
  // text. The v1 copy is made before the write fails.
  const WorkspaceLoad first = load_saved_workspace(dir.path());
  EXPECT_THAT(first.messages,
              ElementsAre(std::string("migrated state not written: ") + std::strerror(EISDIR)));
  EXPECT_EQ(first.workspace.settings.channel, "beta");
  EXPECT_EQ(read_bytes(dir / "state.json"), old_file);
  EXPECT_EQ(read_bytes(dir / "state.json.v1.bak"), old_file);

  // The next start finds the copy already there and leaves it alone.
  write_bytes(dir / "state.json.v1.bak", "the first copy");
  std::filesystem::remove(dir / "state.json.tmp");
  // With the obstacle gone, the migration is written this time. The existing older copy is reused
  // by name even though its content differs, unlike the partial copies above, which are compared
  // by content.
  const WorkspaceLoad second = load_saved_workspace(dir.path());
  EXPECT_THAT(second.messages, IsEmpty());
  EXPECT_EQ(second.backup, dir / "state.json.v1.bak");
  EXPECT_EQ(read_bytes(dir / "state.json.v1.bak"), "the first copy");
  EXPECT_EQ(read_bytes(dir / "state.json"), state_json_text(second.workspace));
}

TEST(WorkspaceLoad, ACopyCutShortIsNeverTakenForTheBackup) {
  TempDir dir;
  const std::string old_file = R"({"version": 1, "settings": {"channel": "beta"}})";
  write_bytes(dir / "state.json", old_file);
  // What a program killed in the middle of copying left behind.
  write_bytes(dir / "state.json.v1.bak.part", R"({"version": 1, "set)");
  write_bytes(dir / "state.json.unreadable-20261217T000000Z.part", "{");

  const WorkspaceLoad load = load_saved_workspace(dir.path());
  EXPECT_THAT(load.messages, IsEmpty());
  // The backup is written afresh and in full from state.json. The truncated .part is never renamed
  // into its place.
  EXPECT_EQ(load.backup, dir / "state.json.v1.bak");
  EXPECT_EQ(read_bytes(dir / "state.json.v1.bak"), old_file);
  EXPECT_FALSE(std::filesystem::exists(dir / "state.json.v1.bak.part"));
  EXPECT_FALSE(std::filesystem::exists(dir / "state.json.unreadable-20261217T000000Z.part"));
}

TEST(WorkspaceLoad, FolderInPlaceOfTheFileIsNeverReplaced) {
  TempDir dir;
  // A directory with content stands where the file should be.
  std::filesystem::create_directories(dir / "state.json");
  write_bytes(dir / "state.json/inside", "data");

  WorkspaceLoad load = load_saved_workspace(dir.path());
  EXPECT_THAT(load.messages,
              ElementsAre(std::string("state.json unreadable (") + std::strerror(EISDIR) + ")"));
  EXPECT_FALSE(load.backup);
  EXPECT_THAT(copies_in(dir.path()), IsEmpty());
  // When there is no copy of what stands at state.json, the loaded workspace is marked so that a
  // save refuses to replace it.
  ASSERT_TRUE(load.workspace.keep_state_file);

  // The workspace is changed so that the save has something new to write.
  load.workspace.settings.channel = "beta";
  const auto saved = save_workspace(dir.path(), load.workspace);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "state.json not overwritten: no copy of it could be kept");
  EXPECT_EQ(read_bytes(dir / "state.json/inside"), "data");
}

TEST(WorkspaceLoad, UnreadableFileThatCannotBeCopiedIsNeverReplaced) {
  TW_SKIP_AS_ROOT();
  TempDir dir;
  write_bytes(dir / "state.json", R"({"version": 2})");
  // With no permission bits at all, reading fails with EACCES, and the copy fails too.
  std::filesystem::permissions(dir / "state.json", std::filesystem::perms::none);

  const WorkspaceLoad load = load_saved_workspace(dir.path());
  EXPECT_THAT(load.messages, ElementsAre(std::string("state.json unreadable (") + std::strerror(EACCES) + ")"));
  EXPECT_FALSE(load.backup);
  EXPECT_THAT(copies_in(dir.path()), IsEmpty());
  const auto saved = save_workspace(dir.path(), load.workspace);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "state.json not overwritten: no copy of it could be kept");
  // The permissions are unchanged, which shows that state.json was not replaced by a new file.
  EXPECT_EQ(std::filesystem::status(dir / "state.json").permissions(), std::filesystem::perms::none);
  // Read access is restored only so that the test can check the bytes.
  std::filesystem::permissions(dir / "state.json", std::filesystem::perms::owner_read);
  EXPECT_EQ(read_bytes(dir / "state.json"), R"({"version": 2})");
}

// A version 5 file written by save_workspace is expected to load with the newer message but
// without any copy. The table's "format 7" file, by contrast, gets a newer copy.
TEST(WorkspaceLoad, NewerFileWrittenByThisProgramNeedsNoCopy) {
  TempDir dir;
  Workspace ws = with_projects({project("a", "/g/Rocket", "Rocket")});
  ws.version = 5;
  ASSERT_TRUE(save_workspace(dir.path(), ws));

  const WorkspaceLoad load = load_saved_workspace(dir.path());
  EXPECT_THAT(load.messages,
              ElementsAre("state.json is format 5, newer than this app (2): read what it understands"));
  EXPECT_EQ(load.workspace, ws);
  EXPECT_FALSE(load.backup);
  EXPECT_THAT(copies_in(dir.path()), IsEmpty());
}

// A hand-edited or damaged file must not be able to exhaust the stack of the program's start.
TEST(WorkspaceLoad, DeeplyNestedValuesAreReadWithoutRecursion) {
  // A depth of one million opening brackets or braces.
  constexpr std::size_t kDepth = 1'000'000;
  TempDir dir;
  // "deeper" opens a million objects that are never closed, so the whole file fails to parse as an
  // object.
  write_bytes(dir / "state.json", R"({"future": )" + std::string(kDepth, '[') + std::string(kDepth, ']') +
                                      R"(, "deeper": )" + std::string(kDepth, '{') + R"(, "version": 2})");
  EXPECT_THAT(load_saved_workspace(dir.path()).messages, ElementsAre(kNotAnObject));

  // The same depth, fully closed and placed under an unknown member, loads with no messages and
  // gives the default workspace.
  write_bytes(dir / "state.json",
              R"({"future": )" + std::string(kDepth, '[') + std::string(kDepth, ']') + R"(, "version": 2})");
  const WorkspaceLoad load = load_saved_workspace(dir.path());
  EXPECT_THAT(load.messages, IsEmpty());
  EXPECT_EQ(load.workspace, default_workspace());
}

TEST(WorkspaceLoad, UnknownTopLevelMembersAreNotWrittenBack) {
  TempDir dir;
  // "future" is unknown, while "settings" is known.
  write_bytes(dir / "state.json", R"({"version": 2, "future": {"a": 1}, "settings": {"channel": "dev"}})");
  WorkspaceLoad load = load_saved_workspace(dir.path());
  // The unknown member makes the load keep a copy before any save can drop it.
  ASSERT_TRUE(load.backup) << "what the save drops is kept in a copy";
  ASSERT_TRUE(save_workspace(dir.path(), load.workspace));
  const std::string saved = read_bytes(dir / "state.json");
  // The saved file lacks "future" while the copy still holds it, and the known setting is written
  // back.
  EXPECT_EQ(saved.find("future"), std::string::npos);
  EXPECT_NE(read_bytes(*load.backup).find("future"), std::string::npos);
  EXPECT_NE(saved.find(R"("channel": "dev")"), std::string::npos);
}

}  // namespace
}  // namespace tw
