// Mirroring the workspace's ignore list into the registry file's `ignored` members.
#include "accounts/ignored.h"
#include "accounts/registry.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

using nlohmann::json;
using test::read_text;
using test::ScratchFolder;
using test::write_text;

// Builds an account with only its id, kind and profile set, which is all the ignore mapping reads
// here.
Account account(std::string id, AccountKind kind, std::optional<std::string> profile) {
  Account a;
  a.id = std::move(id);
  a.kind = kind;
  a.profile = std::move(profile);
  return a;
}

// One folder with id ...01 at /game, two App Store accounts with profiles "one" and "two", and one
// Play account with profile "one", so only the Play store has a single owner.
Workspace sample() {
  Workspace ws;
  Project p;
  p.id = "0000000000000001";
  p.path = "/game";
  ws.projects = {p};
  ws.accounts = {account("a1", AccountKind::apple, "one"), account("a2", AccountKind::apple, "two"),
                 account("p1", AccountKind::play, "one")};
  return ws;
}

TEST(IgnoredFlags, FolderAndStoreAppEntriesFollowTheIgnoreList) {
  ScratchFolder dir;
  const auto file = dir / "projects.json";
  ASSERT_TRUE(write_text(file, R"({"projects":[{"path":"/game"},{"path":"/other","ignored":["x"]}],
    "storeApps":[{"store":"apple","appId":"111111","account":"two"},
                 {"store":"apple","appId":"111111"},
                 {"store":"play","appId":"com.a.b"},
                 {"store":"play","appId":"com.a.b","account":"nobody","ignored":["play"]}],
    "version":1})"));
  Workspace ws = sample();
  // "project:<id>" ignores the whole folder, "project:<id>:ios" ignores one store, and
  // "app:<platform>:<account id>:<app id>" ignores one store app under one account.
  ws.overrides.ignored = {"project:0000000000000001", "project:0000000000000001:ios", "app:ios:a1:111111",
                          "app:android:p1:com.a.b"};
  // The result holds true when the file was rewritten and false when nothing changed.
  auto wrote = write_ignored_to_registry(ws, file);
  ASSERT_TRUE(wrote);
  EXPECT_TRUE(*wrote);
  json doc = json::parse(read_text(file));
  // The whole-folder key stands for both stores, written sorted; the extra ":ios" key adds
  // nothing.
  EXPECT_EQ(doc["projects"][0]["ignored"], json::array({"apple", "play"}));
  EXPECT_EQ(doc["projects"][1]["ignored"], json::array({"x"}));  // not a workspace folder
  // Marked whichever account the entry names, as long as it has an owner.
  EXPECT_EQ(doc["storeApps"][0]["ignored"], json::array({"apple"}));
  // Two App Store accounts and no profile named: no owner, untouched.
  EXPECT_FALSE(doc["storeApps"][1].contains("ignored"));
  // With no account named, the entry falls to p1, the only Play account, so the
  // "app:android:p1:com.a.b" key marks it.
  EXPECT_EQ(doc["storeApps"][2]["ignored"], json::array({"play"}));
  // This entry names a profile no account has and already carries ["play"]; after the write it
  // still does.
  EXPECT_EQ(doc["storeApps"][3]["ignored"], json::array({"play"}));

  // Nothing left to change: the file is not touched, not even reformatted.
  const std::string before = read_text(file);
  // A second run finds every entry already matching, reports false and leaves the bytes alone.
  auto again = write_ignored_to_registry(ws, file);
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
  EXPECT_EQ(read_text(file), before);

  // With an empty ignore list the ignored members are removed, not left as empty arrays.
  ws.overrides.ignored.clear();
  ASSERT_TRUE(write_ignored_to_registry(ws, file));
  doc = json::parse(read_text(file));
  EXPECT_FALSE(doc["projects"][0].contains("ignored"));
  EXPECT_FALSE(doc["storeApps"][0].contains("ignored"));
}

TEST(IgnoredFlags, EquivalentFlagsInAnotherOrderStayAndUnreadableFilesAreLeft) {
  ScratchFolder dir;
  const auto file = dir / "projects.json";
  const std::string text = R"({"projects":[{"path":"/game","ignored":["play","apple","x"]}]})";
  ASSERT_TRUE(write_text(file, text));
  Workspace ws = sample();
  // The android and ios keys together cover both stores; the file's ["play","apple","x"] reads as
  // the same set, because order and the unknown "x" are not compared, so no rewrite happens.
  ws.overrides.ignored = {"project:0000000000000001:android", "project:0000000000000001:ios"};
  auto wrote = write_ignored_to_registry(ws, file);
  ASSERT_TRUE(wrote);
  EXPECT_FALSE(*wrote);
  EXPECT_EQ(read_text(file), text);

  // An unparseable file is not an error: the call succeeds with false and leaves the text as it
  // was.
  ASSERT_TRUE(write_text(file, "{oops"));
  wrote = write_ignored_to_registry(ws, file);
  ASSERT_TRUE(wrote);
  EXPECT_FALSE(*wrote);
  EXPECT_EQ(read_text(file), "{oops");
  // A missing file is handled the same way: success, nothing written.
  EXPECT_FALSE(*write_ignored_to_registry(ws, dir / "missing.json"));
}

TEST(IgnoredFlags, Helpers) {
  // Stores come back sorted and without duplicates, and unknown names are dropped; an "ignored"
  // value that is not an array gives an empty list.
  EXPECT_EQ(ignored_stores_of_entry(json::parse(R"({"ignored":["play","apple","x","play"]})")),
            (std::vector<std::string>{"apple", "play"}));
  EXPECT_TRUE(ignored_stores_of_entry(json::parse(R"({"ignored":"apple"})")).empty());
  // Both stores fold into the single whole-folder key, while Play alone maps to the ":android"
  // form.
  EXPECT_EQ(folder_ignore_keys("i", {"apple", "play"}), std::vector<std::string>{"project:i"});
  EXPECT_EQ(folder_ignore_keys("i", {"play"}), std::vector<std::string>{"project:i:android"});
  std::vector<std::string> keys = {"project:i", "project:i:ios", "project:ii", "account:i"};
  // Only keys for exactly this id are dropped: "project:ii" shares the prefix but keeps its place,
  // and keys of other kinds stay.
  drop_folder_ignore_keys(keys, "i");
  EXPECT_EQ(keys, (std::vector<std::string>{"project:ii", "account:i"}));
  // The store name maps to the platform in the key (apple to ios, play to android), with case
  // ignored as "Play" shows; the key must also be an "app:" key.
  EXPECT_TRUE(is_store_app_ignore_key("app:ios:acct:123456", "apple", "123456"));
  EXPECT_FALSE(is_store_app_ignore_key("app:android:acct:123456", "apple", "123456"));
  EXPECT_TRUE(is_store_app_ignore_key("app:android:x:com.a", "Play", "com.a"));
  EXPECT_FALSE(is_store_app_ignore_key("project:ios:com.a", "play", "com.a"));
  Workspace ws = sample();
  // With no profile, an owner is found only when the store has exactly one account; naming profile
  // "two" picks a2 among the App Store accounts.
  EXPECT_EQ(store_app_entry_account(ws.accounts, "play", std::nullopt)->id, "p1");
  EXPECT_EQ(store_app_entry_account(ws.accounts, "apple", std::nullopt), nullptr);
  EXPECT_EQ(store_app_entry_account(ws.accounts, "apple", std::string("two"))->id, "a2");
}

}  // namespace
}  // namespace tw
