// The bytes of state.json and the atomic save.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "workspace/records.h"
#include "workspace/json.h"
#include "workspace/load.h"
#include "ordinary_user.h"
#include "workspace_test_support.h"

namespace tw {
namespace {

using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

// Exact bytes that saving default_workspace() must produce: two-space indent, keys in a fixed
// order, no "menuPins" key, and one newline after the closing brace. The failure tests also use it
// as the old file that must survive.
constexpr const char* kDefaultFile = R"({
  "version": 2,
  "projects": [],
  "accounts": [],
  "studios": [],
  "overrides": {
    "pairs": [],
    "unpairs": [],
    "links": [],
    "appStudio": [],
    "ignored": []
  },
  "settings": {
    "refresh": {
      "autoMinutes": 0,
      "onLaunch": false,
      "parallel": 4,
      "icons": true,
      "autoRead": true,
      "everyMinutes": 15
    },
    "cache": {
      "keepDays": 30
    },
    "notify": {
      "reviewState": true,
      "rejected": true,
      "approved": true,
      "live": true,
      "lowReviews": true,
      "crash": true,
      "quietHours": {
        "enabled": false,
        "from": "23:00",
        "to": "08:00"
      }
    },
    "channel": "stable"
  }
}
)";

// Fills every record kind with values that stress the writer: quotes, a newline, a tab, a
// backslash, control bytes, non-ASCII text, null optional ids, an empty "added" text and both
// account kinds.
Workspace populated_workspace() {
  Workspace ws;
  ws.projects = {
      {"0123456789abcdef", "/home/ana/games/Rocket", "Rocket \"Launch\"\nÇığ", "aaaaaaaaaaaaaaaa",
       std::nullopt, "2025-01-02T03:04:05Z"},
      {"fedcba9876543210", "/srv/Ölçek", "Tab\there\\ \x01 \x7f", std::nullopt, "cccccccccccccccc", ""},
  };
  // The second account has no developer id, and kPopulatedFile has no "developerId" key for it,
  // while its missing studio and profile are written as null.
  ws.accounts = {
      {"aaaaaaaaaaaaaaaa", "Play – Studio", AccountKind::play, "2025-01-02T03:04:05Z", "bbbbbbbbbbbbbbbb",
       "play-main", "1234567890"},
      {"cccccccccccccccc", "Apple", AccountKind::apple, "2025-02-03T04:05:06Z", std::nullopt, std::nullopt,
       std::nullopt},
  };
  ws.studios = {
      {"bbbbbbbbbbbbbbbb", "Ölçek", "teal", std::nullopt, "2025-01-02T03:04:05Z"},
      {"dddddddddddddddd", "Nova", "rose", "data:image/png;base64,AAAA", "2025-03-04T05:06:07Z"},
  };
  ws.overrides.pairs = {{"ios:cccccccccccccccc:123", "android:aaaaaaaaaaaaaaaa:com.example.rocket"}};
  ws.overrides.unpairs = {{"ios:cccccccccccccccc:456", "android:aaaaaaaaaaaaaaaa:com.example.other"}};
  ws.overrides.links = {{"ios:cccccccccccccccc:123", "0123456789abcdef"}};
  ws.overrides.app_studio = {{"project:0123456789abcdef", "bbbbbbbbbbbbbbbb"}};
  ws.overrides.ignored = {"account:cccccccccccccccc", "project:fedcba9876543210:ios"};
  // Positional fields, in the order autoMinutes, onLaunch, parallel, icons, autoRead,
  // everyMinutes. Each value differs from the defaults in kDefaultFile, so a field the writer
  // skipped would show.
  ws.settings.refresh = {30, true, 8, false, false, 0};
  ws.settings.cache.keep_days = 0;
  // Same order as the "notify" keys, with the last braces filling quietHours as enabled, from, to.
  ws.settings.notify = {false, true, false, true, false, true, {true, "22:30", "07:15"}};
  ws.settings.channel = "beta";
  // A pin with an empty path and zero coordinates is still written out, with "path": [].
  ws.menu_pins = {{{"apps", "rocket"}, -40, 1200}, {{}, 0, 0}};
  return ws;
}

constexpr const char* kPopulatedFile = R"({
  "version": 2,
  "projects": [
    {
      "id": "0123456789abcdef",
      "path": "/home/ana/games/Rocket",
      "name": "Rocket \"Launch\"\nÇığ",
      "playAccount": "aaaaaaaaaaaaaaaa",
      "appleAccount": null,
      "added": "2025-01-02T03:04:05Z"
    },
    {
      "id": "fedcba9876543210",
      "path": "/srv/Ölçek",
      "name": "Tab\there\\ \u0001 )"
                                       "\x7f"
                                       R"(",
      "playAccount": null,
      "appleAccount": "cccccccccccccccc",
      "added": ""
    }
  ],
  "accounts": [
    {
      "id": "aaaaaaaaaaaaaaaa",
      "label": "Play – Studio",
      "kind": "play",
      "created": "2025-01-02T03:04:05Z",
      "studio": "bbbbbbbbbbbbbbbb",
      "profile": "play-main",
      "developerId": "1234567890"
    },
    {
      "id": "cccccccccccccccc",
      "label": "Apple",
      "kind": "apple",
      "created": "2025-02-03T04:05:06Z",
      "studio": null,
      "profile": null
    }
  ],
  "studios": [
    {
      "id": "bbbbbbbbbbbbbbbb",
      "name": "Ölçek",
      "color": "teal",
      "logo": null,
      "created": "2025-01-02T03:04:05Z"
    },
    {
      "id": "dddddddddddddddd",
      "name": "Nova",
      "color": "rose",
      "logo": "data:image/png;base64,AAAA",
      "created": "2025-03-04T05:06:07Z"
    }
  ],
  "overrides": {
    "pairs": [
      {
        "ios": "ios:cccccccccccccccc:123",
        "android": "android:aaaaaaaaaaaaaaaa:com.example.rocket"
      }
    ],
    "unpairs": [
      {
        "ios": "ios:cccccccccccccccc:456",
        "android": "android:aaaaaaaaaaaaaaaa:com.example.other"
      }
    ],
    "links": [
      {
        "key": "ios:cccccccccccccccc:123",
        "project": "0123456789abcdef"
      }
    ],
    "appStudio": [
      {
        "key": "project:0123456789abcdef",
        "studio": "bbbbbbbbbbbbbbbb"
      }
    ],
    "ignored": [
      "account:cccccccccccccccc",
      "project:fedcba9876543210:ios"
    ]
  },
  "settings": {
    "refresh": {
      "autoMinutes": 30,
      "onLaunch": true,
      "parallel": 8,
      "icons": false,
      "autoRead": false,
      "everyMinutes": 0
    },
    "cache": {
      "keepDays": 0
    },
    "notify": {
      "reviewState": false,
      "rejected": true,
      "approved": false,
      "live": true,
      "lowReviews": false,
      "crash": true,
      "quietHours": {
        "enabled": true,
        "from": "22:30",
        "to": "07:15"
      }
    },
    "channel": "beta"
  },
  "menuPins": [
    {
      "path": [
        "apps",
        "rocket"
      ],
      "x": -40,
      "y": 1200
    },
    {
      "path": [],
      "x": 0,
      "y": 0
    }
  ]
}
)";

// A successful save must also leave no state.json.tmp behind in the folder.
TEST(WorkspaceFile, DefaultWorkspaceIsSavedAsTheDocumentedBytes) {
  TempDir dir;
  ASSERT_TRUE(save_workspace(dir.path(), default_workspace()));
  EXPECT_EQ(read_bytes(dir / "state.json"), kDefaultFile);
  EXPECT_FALSE(std::filesystem::exists(dir / "state.json.tmp"));
}

// Checks only the text the writer builds, without touching the disk.
TEST(WorkspaceFile, PopulatedWorkspaceIsSavedAsTheDocumentedBytes) {
  EXPECT_EQ(state_json_text(populated_workspace()), kPopulatedFile);
}

// Save, load and save again. Equal bytes plus an equal struct show that loading loses nothing the
// writer emits, and that the writer's output is stable.
TEST(WorkspaceFile, PopulatedWorkspaceRoundTripsByteForByte) {
  TempDir dir;
  const Workspace original = populated_workspace();
  ASSERT_TRUE(save_workspace(dir.path(), original));
  const std::string first = read_bytes(dir / "state.json");

  const WorkspaceLoad load = load_saved_workspace(dir.path());
  // A clean load reports no messages and does not fall back to a backup.
  EXPECT_TRUE(load.messages.empty());
  EXPECT_FALSE(load.backup);
  EXPECT_EQ(load.workspace, original);

  ASSERT_TRUE(save_workspace(dir.path(), load.workspace));
  EXPECT_EQ(read_bytes(dir / "state.json"), first);
}

// The written version is the in-memory one, but never below 2: 0 and 1 are raised to 2, while 3, 7
// and the largest uint32 are kept.
TEST(WorkspaceFile, FormatNumberWrittenIsTheNewerOneOrTwo) {
  const struct {
    std::uint32_t in_memory;
    const char* written;
  } cases[] = {{0, "\"version\": 2,"}, {1, "\"version\": 2,"}, {2, "\"version\": 2,"},
               {3, "\"version\": 3,"}, {7, "\"version\": 7,"}, {4294967295u, "\"version\": 4294967295,"}};
  for (const auto& c : cases) {
    Workspace ws;
    ws.version = c.in_memory;
    const std::string text = state_json_text(ws);
    // The text starts with "{\n" and a two-space indent, so index 4 begins the version line. For
    // "{\n  \"version\": 2,\n..." this yields "\"version\": 2,".
    EXPECT_EQ(text.substr(4, text.find('\n', 4) - 4), c.written) << c.in_memory;
  }
}

// Each invalid byte becomes its own replacement sequence, so two bad bytes give two. The valid
// "/games/" before them is kept.
TEST(WorkspaceFile, InvalidUtf8InATextIsWrittenAsReplacementCharacter) {
  Workspace ws;
  ws.projects = {{"0123456789abcdef", "/games/\xff\xfe", "ok", std::nullopt, std::nullopt, ""}};
  const std::string text = state_json_text(ws);
  EXPECT_NE(text.find("\"path\": \"/games/\xEF\xBF\xBD\xEF\xBF\xBD\","), std::string::npos);
}

// Each case breaks one step of the save. The error text must equal strerror of the expected errno,
// and any state.json that was a regular file must keep its old bytes.
TEST(WorkspaceFile, FailedSaveKeepsTheOldFileAndReportsTheSystemText) {
  const Workspace changed = populated_workspace();
  const struct {
    const char* name;
    void (*arrange)(const TempDir&);
    std::filesystem::path data_dir;  // relative to the temporary folder
    int error;
  } cases[] = {
      {"data folder below a plain file", [](const TempDir& dir) { write_bytes(dir / "plain", "x"); },
       "plain/data", ENOTDIR},
      {"temporary name taken by a folder",
       [](const TempDir& dir) { std::filesystem::create_directories(dir / "data/state.json.tmp"); }, "data",
       EISDIR},
      {"state.json is a folder that is not empty",
       [](const TempDir& dir) {
         // The file is removed first so a folder can be created under the same name.
         std::filesystem::remove(dir / "data/state.json");
         std::filesystem::create_directories(dir / "data/state.json/inside");
       },
       "data", EISDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::filesystem::create_directories(dir / "data");
    write_bytes(dir / "data/state.json", kDefaultFile);
    c.arrange(dir);
    const std::filesystem::path state = dir.path() / c.data_dir / "state.json";
    // In the first and third cases state.json is not a regular file, so only the error text can be
    // checked.
    const bool had_file = std::filesystem::is_regular_file(state);

    // In the first case the data folder sits below a plain file, so the path fails with ENOTDIR.
    const auto saved = save_workspace(dir.path() / c.data_dir, changed);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), std::strerror(c.error));
    if (had_file) {
      EXPECT_EQ(read_bytes(state), kDefaultFile);
    }
  }
}

// Root ignores permission bits, so the save would succeed and the test is skipped for root.
TEST(WorkspaceFile, SaveIntoAReadOnlyDataFolderFailsWithTheSystemTextAndLosesNothing) {
  TW_SKIP_AS_ROOT();
  TempDir dir;
  write_bytes(dir / "state.json", kDefaultFile);
  // Without the write bit on the folder, no temporary file can be created there, which gives
  // EACCES.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);

  const auto saved = save_workspace(dir.path(), populated_workspace());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), std::strerror(EACCES));
  EXPECT_EQ(read_bytes(dir / "state.json"), kDefaultFile);
  EXPECT_FALSE(std::filesystem::exists(dir / "state.json.tmp"));
}

// keep_state_file names a file by device and inode. Saving is refused while that same file still
// sits at state.json.
TEST(WorkspaceFile, KeptFileIsNeverReplacedUntilItIsGone) {
  TempDir dir;
  write_bytes(dir / "state.json", "only copy");
  // stat supplies the device and inode numbers that identify the only copy.
  struct stat info {};
  ASSERT_EQ(::stat((dir / "state.json").c_str(), &info), 0);

  Workspace ws = populated_workspace();
  ws.keep_state_file =
      KeptStateFile{true, static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  // The kept file is still in place, so the save is refused and the file is untouched.
  const auto refused = save_workspace(dir.path(), ws);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "state.json not overwritten: no copy of it could be kept");
  EXPECT_EQ(read_bytes(dir / "state.json"), "only copy");

  // Moved aside (as a reset does): saving goes ahead, and keeps going ahead.
  std::filesystem::rename(dir / "state.json", dir / "state.json.reset.bak");
  // A rename keeps the inode, so the kept file is now only the .bak. The new state.json has
  // another inode, so the second save is not refused either.
  ASSERT_TRUE(save_workspace(dir.path(), ws));
  ASSERT_TRUE(save_workspace(dir.path(), ws));
  EXPECT_EQ(read_bytes(dir / "state.json"), kPopulatedFile);
  EXPECT_EQ(read_bytes(dir / "state.json.reset.bak"), "only copy");

  // A file that could not even be identified keeps whatever sits there.
  ws.keep_state_file = KeptStateFile{};
  // An empty KeptStateFile cannot match any file, so the save fails and the present state.json
  // stays as written.
  EXPECT_FALSE(save_workspace(dir.path(), ws));
  EXPECT_EQ(read_bytes(dir / "state.json"), kPopulatedFile);
}

}  // namespace
}  // namespace tw
