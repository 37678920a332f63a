// Editing and removing accounts, retiring their keys into .removed, and the store apps view.
#include "accounts/private_files.h"
#include "accounts/profiles.h"
#include "accounts/removal.h"
#include "accounts/store_apps.h"
#include "app/state.h"
#include "commands/account_edits.h"
#include "commands/app_folders.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>

namespace tw {
namespace {

using nlohmann::json;
using test::files_below;
using test::read_text;
using test::ScratchFolder;
using test::write_text;

const std::string kPem = "-----BEGIN PRIVATE KEY-----\nMIGTAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBHkwdwIBAQQg\n-----END PRIVATE KEY-----\n";
const std::string kStamp = "20260101T000000Z";

std::string play_key(const std::string& email) {
  return R"({"client_email":")" + email +
         R"(","private_key":"-----BEGIN PRIVATE KEY-----\nAB\n-----END PRIVATE KEY-----\n","type":"service_account"})";
}

struct State {
  ScratchFolder root{"tw-accounts"};
  std::unique_ptr<AppState> state;
  State() {
    std::filesystem::create_directories(root / "data");
    auto cache = open_reads_cache_in(root / "data", {});
    state = std::make_unique<AppState>(root / "data", root / "creds", root / "home", root / "projects.json",
                                       default_sidecar_options(), Workspace{}, std::move(*cache));
  }
  CredentialsLocation location() const { return {state->credentials_dir, state->home}; }
  Workspace& ws() { return **state->workspace.lock(); }
  std::filesystem::path creds(std::string_view rel) const { return state->credentials_dir / rel; }
};

Account account(std::string id, AccountKind kind, std::optional<std::string> profile) {
  Account a;
  a.id = std::move(id);
  a.label = "Label";
  a.kind = kind;
  a.created = "2026-01-01T00:00:00Z";
  a.profile = std::move(profile);
  return a;
}

TEST(RemoveProfileKeys, OneKindLeavesTheOtherAndItsEntries) {
  State s;
  ASSERT_TRUE(write_credential_profile(s.location(), "both", "Both", Secret::apple("ABCDE12345", "iss", kPem)));
  ASSERT_TRUE(write_credential_profile(s.location(), "both", "Both", Secret::play(play_key("a@x.iam"))));
  json profile = json::parse(read_text(s.creds("both.json")));
  profile["PLAY_DEVELOPER_ID"] = "123";
  profile["ASC_VENDOR_NUMBER"] = "9";
  ASSERT_TRUE(write_text(s.creds("both.json"), profile.dump()));

  ASSERT_TRUE(remove_profile_keys(s.location(), "both", AccountKind::apple, kStamp));
  const auto removed = removed_keys_folder(s.state->credentials_dir, "both", kStamp);
  EXPECT_TRUE(std::filesystem::is_regular_file(removed / "app-store-connect.p8"));
  json after = json::parse(read_text(s.creds("both.json")));
  for (const char* gone : {"ASC_KEY_ID", "ASC_ISSUER_ID", "ASC_P8", "ASC_VENDOR_NUMBER"}) EXPECT_FALSE(after.contains(gone));
  EXPECT_EQ(after["PLAY_DEVELOPER_ID"], "123");
  EXPECT_EQ(after["label"], "Both");
  EXPECT_TRUE(after.contains("PLAY_SERVICE_ACCOUNT"));

  // The last key: the profile file itself follows, and the empty key folder goes.
  ASSERT_TRUE(remove_profile_keys(s.location(), "both", AccountKind::play, kStamp));
  EXPECT_FALSE(std::filesystem::exists(s.creds("both.json")));
  EXPECT_TRUE(std::filesystem::exists(removed / "both.json"));
  EXPECT_TRUE(std::filesystem::exists(removed / "play-service-account.json"));
  EXPECT_FALSE(std::filesystem::exists(s.creds("both")));
}

TEST(RemoveProfileKeys, InlineKeysAndKeysOutsideStayPut) {
  State s;
  ASSERT_TRUE(write_text(s.root / "outside.p8", kPem));
  ASSERT_TRUE(write_text(s.creds("p.json"), json{{"ASC_KEY_ID", "K"}, {"ASC_ISSUER_ID", "I"},
                                                 {"ASC_P8", (s.root / "outside.p8").string()}}
                                                .dump()));
  ASSERT_TRUE(remove_profile_keys(s.location(), "p", AccountKind::apple, kStamp));
  EXPECT_TRUE(std::filesystem::exists(s.root / "outside.p8"));
  ASSERT_TRUE(write_text(s.creds("q.json"), json{{"ASC_KEY_ID", "K"}, {"ASC_ISSUER_ID", "I"}, {"ASC_P8", kPem}}.dump()));
  ASSERT_TRUE(remove_profile_keys(s.location(), "q", AccountKind::apple, kStamp));
  EXPECT_NE(read_text(removed_keys_folder(s.state->credentials_dir, "q", kStamp) / "q.json").find("BEGIN"),
            std::string::npos);
}

TEST(RemoveProfileKeys, AFailedRewritePutsTheKeyFileBack) {
  State s;
  ASSERT_TRUE(write_credential_profile(s.location(), "both", "Both", Secret::apple("ABCDE12345", "iss", kPem)));
  ASSERT_TRUE(write_credential_profile(s.location(), "both", "Both", Secret::play(play_key("a@x.iam"))));
  const std::string before = read_text(s.creds("both.json"));
  std::filesystem::create_directories(atomic_temp_path(s.creds("both.json")));  // blocks the rewrite
  auto removed = remove_profile_keys(s.location(), "both", AccountKind::apple, kStamp);
  ASSERT_FALSE(removed);
  EXPECT_EQ(read_text(s.creds("both.json")), before);
  EXPECT_TRUE(std::filesystem::is_regular_file(s.creds("both/app-store-connect.p8")));
  EXPECT_FALSE(std::filesystem::exists(removed_keys_folder(s.location().dir, "both", kStamp)))
      << "a failed removal leaves no folder behind";

  // Through the command: the account stays, nothing is saved.
  s.ws().accounts = {account("00000000000000a1", AccountKind::apple, "both")};
  auto answer = account_remove_body(*s.state, "00000000000000a1", kStamp);
  ASSERT_FALSE(answer);
  EXPECT_EQ(s.ws().accounts.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_regular_file(s.creds("both/app-store-connect.p8")));
}

TEST(AccountRemove, ClearsTheAccountEverywhereButTheRegistry) {
  State s;
  ASSERT_TRUE(write_credential_profile(s.location(), "p", "P", Secret::play(play_key("a@x.iam"))));
  Project project;
  project.id = "0000000000000001";
  project.path = "/g";
  project.play_account = "00000000000000b1";
  project.apple_account = "00000000000000b1";
  s.ws().projects = {project};
  s.ws().accounts = {account("00000000000000b1", AccountKind::play, "p"),
                     account("00000000000000b2", AccountKind::play, "gone-profile")};
  s.ws().overrides.ignored = {"account:00000000000000b1", "app:android:00000000000000b1:com.a.b"};
  ASSERT_TRUE(put_cached_read(*s.state->cache, "acct:00000000000000b1", "apps.list", json::object(), json{{"apps", 1}}, "t"));

  EXPECT_EQ(account_remove_body(*s.state, "nobody", kStamp).error().message, "unknown account");
  ASSERT_TRUE(account_remove_body(*s.state, "00000000000000b1", kStamp));
  EXPECT_EQ(s.ws().accounts.size(), 1u);
  EXPECT_FALSE(s.ws().projects[0].play_account);
  EXPECT_FALSE(s.ws().projects[0].apple_account);
  EXPECT_EQ(s.ws().overrides.ignored, std::vector<std::string>{"app:android:00000000000000b1:com.a.b"});
  EXPECT_FALSE(*get_cached_read(*s.state->cache, "acct:00000000000000b1", "apps.list", json::object()));
  EXPECT_FALSE(std::filesystem::exists(s.creds("p.json")));
  // A profile that is gone: the account leaves without any file change.
  ASSERT_TRUE(account_remove_body(*s.state, "00000000000000b2", kStamp));
  EXPECT_TRUE(s.ws().accounts.empty());
}

TEST(AccountEdits, UpdateAndDeveloperId) {
  State s;
  ASSERT_TRUE(write_credential_profile(s.location(), "p", "P", Secret::play(play_key("a@x.iam"))));
  s.ws().accounts = {account("00000000000000c1", AccountKind::play, "p"),
                     account("00000000000000c2", AccountKind::apple, std::nullopt),
                     account("00000000000000c3", AccountKind::play, std::nullopt)};

  EXPECT_EQ(account_update_body(*s.state, "nobody", std::string(61, 'x'), std::nullopt).error().message,
            "name: 1 to 60 characters");
  EXPECT_EQ(account_update_body(*s.state, "00000000000000c1", "x", std::string("nostudio")).error().message,
            "unknown studio");
  auto updated = account_update_body(*s.state, "00000000000000c1", "  New name ", std::nullopt);
  ASSERT_TRUE(updated);
  EXPECT_EQ((*updated)["label"], "New name");
  EXPECT_EQ((*updated)["studio"], nullptr);

  EXPECT_EQ(account_set_play_developer_body(*s.state, "00000000000000c2", "1").error().message, "a Play account only");
  EXPECT_EQ(account_set_play_developer_body(*s.state, "00000000000000c3", "1").error().message,
            "this account has no credential profile yet");
  auto set = account_set_play_developer_body(*s.state, "00000000000000c1", std::string(" 1234567890 "));
  ASSERT_TRUE(set);
  EXPECT_EQ((*set)["developerId"], "1234567890");
  EXPECT_EQ(json::parse(read_text(s.creds("p.json")))["PLAY_DEVELOPER_ID"], "1234567890");
  const std::string before = read_text(s.creds("p.json"));
  for (const std::string bad : {std::string(26, '1'), std::string("12a4")}) {
    EXPECT_EQ(account_set_play_developer_body(*s.state, "00000000000000c1", bad).error().message, kDeveloperIdMessage);
    EXPECT_EQ(read_text(s.creds("p.json")), before);
  }
  auto cleared = account_set_play_developer_body(*s.state, "00000000000000c1", std::nullopt);
  ASSERT_TRUE(cleared);
  EXPECT_FALSE(cleared->contains("developerId"));
  EXPECT_FALSE(json::parse(read_text(s.creds("p.json"))).contains("PLAY_DEVELOPER_ID"));
  EXPECT_EQ(read_text(s.creds("p.json")).back(), '\n');
}

// An account or app folder edit whose save fails leaves the workspace in memory as it was, and
// leaves the registry file alone.
TEST(AccountEdits, AFailedSaveLeavesTheWorkspaceAsItWas) {
  const std::string kPlay = "00000000000000d1";
  const std::string kFolder = "00000000000000e1";
  const std::vector<std::pair<const char*, std::function<CommandResult(AppState&)>>> bodies = {
      {"account_update", [&](AppState& s) { return account_update_body(s, kPlay, "Renamed", std::nullopt); }},
      {"account_remove", [&](AppState& s) { return account_remove_body(s, kPlay, kStamp); }},
      {"project_set_accounts",
       [&](AppState& s) { return project_set_accounts_body(s, kFolder, std::nullopt, std::nullopt); }},
      {"project_remove", [&](AppState& s) { return project_remove_body(s, kFolder); }},
      {"project_locate", [&](AppState& s) { return project_locate_apply(s, kFolder, "/moved/here", "Moved"); }},
  };
  for (const auto& [name, body] : bodies) {
    SCOPED_TRACE(name);
    State s;
    Project project;
    project.id = kFolder;
    project.path = "/g/Rocket";
    project.name = "Rocket";
    project.play_account = kPlay;
    s.ws().projects = {project};
    s.ws().accounts = {account(kPlay, AccountKind::play, "profile-gone")};
    s.ws().overrides.ignored = {"account:" + kPlay, "project:" + kFolder};
    const Workspace before = s.ws();
    ASSERT_TRUE(write_text(s.state->registry_path, R"({"version":1,"projects":[]})"));
    std::filesystem::create_directories(s.state->data_dir / "state.json.tmp");  // makes every save fail

    const auto result = body(*s.state);
    ASSERT_FALSE(result);
    EXPECT_EQ(s.ws(), before);
    EXPECT_EQ(read_text(s.state->registry_path), R"({"version":1,"projects":[]})");
  }
}

// A removal whose save fails changes nothing anywhere: the workspace in memory, the key files,
// the profiles, ".removed" and the saved reads are as they were.
TEST(AccountRemove, AFailedSaveMovesNoFileAndKeepsTheSavedReads) {
  const std::string kApple = "00000000000000f1";
  const std::string kPlay = "00000000000000f2";
  const std::string kInline = "00000000000000f3";
  const std::string kFolder = "00000000000000e1";
  struct Case {
    const char* name;
    std::function<CommandResult(AppState&)> body;
  };
  const Case cases[] = {
      {"apple key of a profile that keeps its Play key (profile rewritten)",
       [&](AppState& s) { return account_remove_body(s, kApple, kStamp); }},
      {"last key of a profile (profile retired whole, key folder removed)",
       [&](AppState& s) { return account_remove_body(s, kPlay, kStamp); }},
      {"inline key, last of its profile", [&](AppState& s) { return account_remove_body(s, kInline, kStamp); }},
      {"app folder with saved reads", [&](AppState& s) { return project_remove_body(s, kFolder); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    State s;
    ASSERT_TRUE(write_credential_profile(s.location(), "both", "Both", Secret::apple("ABCDE12345", "iss", kPem)));
    ASSERT_TRUE(write_credential_profile(s.location(), "both", "Both", Secret::play(play_key("a@x.iam"))));
    ASSERT_TRUE(write_credential_profile(s.location(), "solo", "Solo", Secret::play(play_key("b@x.iam"))));
    ASSERT_TRUE(write_text(s.creds("inline.json"), json{{"ASC_KEY_ID", "K"}, {"ASC_ISSUER_ID", "I"}, {"ASC_P8", kPem}}.dump()));
    std::filesystem::permissions(s.creds("both.json"), std::filesystem::perms(0640));
    Project project;
    project.id = kFolder;
    project.path = "/g/Rocket";
    project.name = "Rocket";
    project.play_account = kPlay;
    project.apple_account = kApple;
    s.ws().projects = {project};
    s.ws().accounts = {account(kApple, AccountKind::apple, "both"), account(kPlay, AccountKind::play, "solo"),
                       account(kInline, AccountKind::apple, "inline")};
    s.ws().overrides.ignored = {"account:" + kPlay, "project:" + kFolder};
    for (const std::string& owner : {"acct:" + kApple, "acct:" + kPlay, "acct:" + kInline, kFolder})
      ASSERT_TRUE(put_cached_read(*s.state->cache, owner, "apps.list", json::object(), json{{"apps", 1}}, "t"));
    const Workspace before = s.ws();
    const auto creds_before = files_below(s.state->credentials_dir);
    std::filesystem::create_directories(s.state->data_dir / "state.json.tmp");  // makes every save fail

    const auto result = c.body(*s.state);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, std::strerror(EISDIR));
    EXPECT_EQ(s.ws(), before);
    EXPECT_EQ(files_below(s.state->credentials_dir), creds_before);
    for (const std::string& owner : {"acct:" + kApple, "acct:" + kPlay, "acct:" + kInline, kFolder}) {
      SCOPED_TRACE(owner);
      EXPECT_TRUE(*get_cached_read(*s.state->cache, owner, "apps.list", json::object()));
    }

    // The same removal goes through once the disk takes saves again.
    std::filesystem::remove(s.state->data_dir / "state.json.tmp");
    ASSERT_TRUE(c.body(*s.state));
    EXPECT_NE(s.ws(), before);
  }
}

// Undoing a removal restores what it moved even when the removed-keys folder already existed.
TEST(RemoveProfileKeys, PutBackRestoresEveryFileAndKeepsAnEarlierRemovedFolder) {
  State s;
  ASSERT_TRUE(write_credential_profile(s.location(), "solo", "Solo", Secret::play(play_key("b@x.iam"))));
  ASSERT_TRUE(write_text(s.creds(".removed/older-20200101T000000Z/x.json"), "{}"));
  const auto before = files_below(s.state->credentials_dir);
  auto retired = remove_profile_keys(s.location(), "solo", AccountKind::play, kStamp);
  ASSERT_TRUE(retired) << retired.error();
  EXPECT_FALSE(std::filesystem::exists(s.creds("solo.json")));
  ASSERT_TRUE(put_back_profile_keys(*retired));
  EXPECT_EQ(files_below(s.state->credentials_dir), before);
}

TEST(StoreApps, RegistryEntriesAreCheckedTrimmedAndFirstWins) {
  ScratchFolder dir;
  ASSERT_TRUE(write_text(dir / "projects.json", R"({"storeApps":[
    {"store":" apple ","appId":" 123456 ","name":"A"},
    {"store":"apple","appId":"12345"},
    {"store":"apple","appId":"1234567890123"},
    {"store":"apple","appId":"12345a"},
    {"store":"Apple","appId":"223456"},
    {"store":"play","appId":"nodot"},
    {"store":"play","appId":"com.a-b"},
    {"store":"play","appId":"com.a.b","account":"p1"},
    {"store":"play","appId":"com.a.b","name":"second"},
    {"store":"apple","appId":"123456","name":"again"},
    "x"
  ]})"));
  auto entries = read_registry_store_apps(dir / "projects.json");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], (StoreAppEntry{"apple", "123456", "A", std::nullopt, std::nullopt}));
  EXPECT_EQ(entries[1], (StoreAppEntry{"play", "com.a.b", "com.a.b", "p1", "com.a.b"}));
  EXPECT_TRUE(read_registry_store_apps(dir / "missing.json").empty());
}

TEST(StoreApps, ViewAddsRegisteredAppsTheReadLacks) {
  const std::vector<StoreAppEntry> entries = {{"play", "com.a.b", "AB", std::nullopt, "com.a.b"},
                                              {"play", "com.c.d", "CD", "p2", "com.c.d"},
                                              {"apple", "123456", "Apple app", std::nullopt, std::nullopt}};
  const Account p1 = account("p1", AccountKind::play, "p1");
  const Account p2 = account("p2", AccountKind::play, "p2");
  const Account a1 = account("a1", AccountKind::apple, std::nullopt);

  // The only Play account: the entry without account is its; no saved read starts the default.
  auto view = store_apps_view({p1, a1}, p1, std::nullopt, entries, "T");
  ASSERT_TRUE(view);
  EXPECT_EQ((*view)["store"], "android");
  EXPECT_EQ((*view)["at"], "T");
  ASSERT_EQ((*view)["apps"].size(), 1u);
  EXPECT_EQ((*view)["apps"][0].dump(),
            R"({"bundleId":"com.a.b","icon":null,"id":"com.a.b","latest":null,"name":"AB","platforms":["ANDROID"],"primaryLocale":null,"registered":true,"sku":null,"store":"android"})");
  // Two Play accounts: the entry without account belongs to neither.
  auto two = store_apps_view({p1, p2}, p1, std::nullopt, entries, "T");
  EXPECT_FALSE(two);
  auto named = store_apps_view({p1, p2}, p2, json{{"apps", json::array({{{"id", "com.c.d"}}})}, {"x", 1}}, entries, "T");
  ASSERT_TRUE(named);
  EXPECT_EQ((*named)["apps"].size(), 1u) << "already in the read";
  EXPECT_EQ((*named)["x"], 1);
  auto apple = store_apps_view({a1}, a1, json(nullptr), entries, "T");
  ASSERT_TRUE(apple);
  EXPECT_EQ((*apple)["apps"][0]["bundleId"], "");
  EXPECT_FALSE(apple->contains("store")) << "a null read counts as an empty object";
}

}  // namespace
}  // namespace tw
