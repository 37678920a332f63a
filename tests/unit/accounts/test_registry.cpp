// The registry file: reading with its repairs, the merge, the writer's carry-over of store
// apps and flags, and that a file that cannot be read is never written over.
#include "accounts/ignored.h"
#include "accounts/registry.h"
#include "ordinary_user.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace tw {
namespace {

using nlohmann::json;
using test::read_text;
using test::ScratchFolder;
using test::write_text;

// Builds a workspace project with a fixed "added" text, so that merged output can be compared byte
// for byte; when no name is given it is "Game", as the merge test's expected text shows.
Project folder(std::string id, std::string path, std::string name = "Game") {
  Project p;
  p.id = std::move(id);
  p.path = std::move(path);
  p.name = std::move(name);
  p.added = "2026-01-02T03:04:05Z";
  return p;
}

TEST(Registry, ReadingRepairsPathsIdsAndNames) {
  ScratchFolder dir;
  const auto file = dir / "projects.json";
  // A file that does not exist reads as no value at all, while the unparsable texts at the end of
  // this test read as an empty list, so callers can tell the two apart.
  EXPECT_FALSE(read_registry_projects(file).has_value());

  ASSERT_TRUE(write_text(file, R"({"projects":[
    {"path":"rel/a","id":"0000000000000001"},
    {"path":"/a"},
    {"path":"/a","id":"0000000000000002"},
    {"path":"/b","id":"0123456789ABCDEF","name":"   "},
    {"path":"/c/","id":"00000000000000aa","name":" Keep "},
    {"path":"/d","id":"00000000000000aa","added":7},
    {"path":"/","added":"x"}
  ]})"));
  // Of the seven entries the test expects five back: the relative "rel/a" is dropped, and the
  // second "/a" is dropped as a repeated path; the others are kept and repaired.
  auto entries = read_registry_projects(file);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 5u);
  // An entry without an id gets the id derived from its path, and without a name gets the last
  // path component, here "a".
  EXPECT_EQ((*entries)[0], (RegistryEntry{registry_project_id("/a"), "/a", "a", ""}));
  // The uppercase id is not kept and is replaced by the derived one, and the all-blank name falls
  // back to "b" from the path.
  EXPECT_EQ((*entries)[1], (RegistryEntry{registry_project_id("/b"), "/b", "b", ""}));
  // A name that is not blank keeps its surrounding spaces, and the trailing slash of the path is
  // kept too.
  EXPECT_EQ((*entries)[2], (RegistryEntry{"00000000000000aa", "/c/", " Keep ", ""}));
  // "/d" repeats the id already taken by "/c/", so it gets the id derived from its own path; its
  // number-valued "added" does not drop the entry.
  EXPECT_EQ((*entries)[3].id, registry_project_id("/d"));
  // "/" has no last component, so the name falls back to "App"; a string "added" is kept even when
  // it is not a timestamp.
  EXPECT_EQ((*entries)[4], (RegistryEntry{registry_project_id("/"), "/", "App", "x"}));
  EXPECT_EQ(registry_project_id("/a").size(), 16u);
  EXPECT_NE(registry_project_id("/a"), registry_project_id("/b"));

  // A broken object, a top level that is an array and bytes that are not valid text each read as
  // an empty list rather than as no value.
  for (const char* bad : {"{", "[1]", "\xff\xfe"}) {
    ASSERT_TRUE(write_text(file, bad));
    auto read = read_registry_projects(file);
    ASSERT_TRUE(read) << bad;
    EXPECT_TRUE(read->empty()) << bad;
  }
}

TEST(Registry, MergeKeepsOwnFirstThenToolsEntriesAndDropsRemoved) {
  ScratchFolder dir;
  const auto file = dir / "projects.json";
  ASSERT_TRUE(write_text(file, R"({"projects":[
    {"id":"000000000000000b","path":"/a","name":"Y","added":""},
    {"id":"000000000000000a","path":"/b","name":"X2","added":""},
    {"id":"000000000000000c","path":"/c","name":"Z","added":""},
    {"id":"000000000000000d","path":"/tool","name":"Tool","added":"t","ignored":["play"]}
  ],"storeApps":[{"store":"play","appId":"com.x.y","rating":4.50,"downloads":1e6}],"extra":1})"));
  Workspace ws;
  ws.projects = {folder("000000000000000a", "/a")};
  // The own project "/a" (id a) comes first; the file's entries sharing its path ("/a", id b) or
  // its id ("/b", id a) and the removed "/c" all go, and the tool's "/tool" entry stays with its
  // flags.
  sync_registry_projects(file, ws, {"/c"});
  // The expected text shows sorted keys, two-space indentation and a final newline; storeApps is
  // copied with its numbers written as in the source (4.50, 1e6), the unknown "extra" key is
  // dropped and "version": 1 is added.
  EXPECT_EQ(read_text(file),
            "{\n"
            "  \"projects\": [\n"
            "    {\n"
            "      \"added\": \"2026-01-02T03:04:05Z\",\n"
            "      \"id\": \"000000000000000a\",\n"
            "      \"name\": \"Game\",\n"
            "      \"path\": \"/a\"\n"
            "    },\n"
            "    {\n"
            "      \"added\": \"t\",\n"
            "      \"id\": \"000000000000000d\",\n"
            "      \"ignored\": [\n"
            "        \"play\"\n"
            "      ],\n"
            "      \"name\": \"Tool\",\n"
            "      \"path\": \"/tool\"\n"
            "    }\n"
            "  ],\n"
            "  \"storeApps\": [\n"
            "    {\n"
            "      \"appId\": \"com.x.y\",\n"
            "      \"downloads\": 1e6,\n"
            "      \"rating\": 4.50,\n"
            "      \"store\": \"play\"\n"
            "    }\n"
            "  ],\n"
            "  \"version\": 1\n"
            "}\n");
}

TEST(Registry, WriterCarriesFlagsByPathAndDropsEmptyStoreApps) {
  ScratchFolder dir;
  const auto file = dir / "nested" / "projects.json";
  // The first write also creates the missing "nested" folder.
  ASSERT_TRUE(write_registry_file(file, {{"0000000000000001", "/a", "A", ""}}));
  ASSERT_TRUE(write_text(file, R"({"projects":[{"path":"/a","id":"zz","ignored":true}],"storeApps":[]})"));
  // The ignored flag is carried over because the path matches, even though the file's id "zz"
  // differs; the new entry's id wins, and the empty storeApps array is left out.
  ASSERT_TRUE(write_registry_file(file, {{"0000000000000009", "/a", "A", ""}}));
  json written = json::parse(read_text(file));
  EXPECT_EQ(written["projects"][0]["ignored"], true);
  EXPECT_EQ(written["projects"][0]["id"], "0000000000000009");
  EXPECT_FALSE(written.contains("storeApps"));
  EXPECT_EQ(written["version"], 1);
}

TEST(Registry, UnreadableFileIsNeverReplaced) {
  ScratchFolder dir;
  const auto file = dir / "projects.json";
  // Valid JSON up to the cut, so reading stops partway. A reader sees this as an empty list, but
  // the writer must not replace it.
  const std::string truncated = R"({"projects":[{"path":"/a","id":"0000000000000001"}],"storeApps":[{"st)";
  ASSERT_TRUE(write_text(file, truncated));
  // The writer refuses instead of replacing the file with only the new entry.
  auto written = write_registry_file(file, {{"0000000000000002", "/b", "B", ""}});
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("cannot be read"), std::string::npos);
  Workspace ws;
  ws.projects = {folder("0000000000000002", "/b")};
  // A merge against the same file also leaves it byte-identical.
  sync_registry_projects(file, ws, {});
  EXPECT_EQ(read_text(file), truncated);
  // Remembered as behind, so the reconcile does not trust it either.
  EXPECT_TRUE(registry_behind(file));
  // Clears the state remembered for this file once it has been checked.
  clear_registry_behind(file);
}

TEST(Registry, FileWithoutReadPermissionIsLeftAsItIsAndSaysWhy) {
  // Root can read a file whatever its permission bits, so there this test could not reach its
  // case.
  TW_SKIP_AS_ROOT();
  ScratchFolder dir;
  const auto file = dir / "projects.json";
  const std::string text = R"({"projects":[{"path":"/a","id":"0000000000000001"}],"storeApps":[{"store":"play","appId":"x"}]})";
  ASSERT_TRUE(write_text(file, text));
  std::filesystem::permissions(file, std::filesystem::perms::none);

  // The error names the file and carries the system's reason text.
  EXPECT_EQ(write_registry_file(file, {{"0000000000000002", "/b", "B", ""}}).error(),
            "projects.json cannot be read (Permission denied), so it is left as it is");
  Workspace ws;
  ws.projects = {folder("0000000000000002", "/b")};
  ws.overrides.ignored = {"project:0000000000000002"};
  // Writing the ignored flags reports false, because the file could not be read.
  EXPECT_EQ(write_ignored_to_registry(ws, file), false);
  sync_registry_projects(file, ws, {});
  EXPECT_TRUE(registry_behind(file));
  clear_registry_behind(file);

  // Nothing rewrote the file or changed its permission bits.
  EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms::none);
  // Read permission is given back only so that the unchanged content can be compared.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  EXPECT_EQ(read_text(file), text);
}

TEST(Registry, FailedMergeIsRememberedWithRemovedPathsUntilOneSucceeds) {
  ScratchFolder dir;
  const auto folder_dir = dir / "reg";
  const auto file = folder_dir / "projects.json";
  Workspace ws;
  ws.projects = {folder("0000000000000001", "/a"), folder("0000000000000002", "/b")};
  // The first merge creates the "reg" folder and writes both projects.
  sync_registry_projects(file, ws, {});
  ASSERT_EQ(registry_entries_of(json::parse(read_text(file))).size(), 2u);

  // A folder where the temporary file would go blocks the write (also for root).
  const auto blocker = folder_dir / ("projects.tmp-" + std::to_string(::getpid()));
  // The writer's temporary file "projects.tmp-<pid>" lives in the same folder, so a directory
  // under that name makes the write fail whatever the permissions.
  std::filesystem::create_directories(blocker);
  ws.projects.pop_back();
  // The merge fails, and the remembered state holds the removed paths of that attempt, here just
  // "/b".
  sync_registry_projects(file, ws, {"/b"});
  auto behind = registry_behind(file);
  ASSERT_TRUE(behind);
  EXPECT_EQ(*behind, std::vector<std::string>{"/b"});
  std::filesystem::remove(blocker);

  // The next merge, for another change, still leaves /b out.
  ws.projects.push_back(folder("0000000000000003", "/c"));
  // This merge passes no removed paths, yet the remembered "/b" is still dropped; success clears
  // the remembered state.
  sync_registry_projects(file, ws, {});
  EXPECT_FALSE(registry_behind(file));
  auto entries = registry_entries_of(json::parse(read_text(file)));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].path, "/a");
  EXPECT_EQ(entries[1].path, "/c");
}

TEST(Registry, MergeAlsoAlignsFlagsOfALocatedFolder) {
  ScratchFolder dir;
  const auto file = dir / "projects.json";
  Workspace ws;
  ws.projects = {folder("0000000000000001", "/old")};
  // An override "project:<id>:ios" is written into the file as the ignored store "apple".
  ws.overrides.ignored = {"project:0000000000000001:ios"};
  sync_registry_projects(file, ws, {});
  EXPECT_EQ(json::parse(read_text(file))["projects"][0]["ignored"], json::array({"apple"}));
  ws.projects[0].path = "/new";
  // The entry with the same id at "/old" is replaced by one at "/new", which keeps the flags taken
  // from the overrides.
  sync_registry_projects(file, ws, {});
  json after = json::parse(read_text(file));
  // Same id, so the old entry goes.
  ASSERT_EQ(after["projects"].size(), 1u);
  EXPECT_EQ(after["projects"][0]["path"], "/new");
  EXPECT_EQ(after["projects"][0]["ignored"], json::array({"apple"}));
}

}  // namespace
}  // namespace tw
