// The reconcile of the workspace with the keychain, the credential profiles and the registry
// file, with a keychain of the test's own.
#include "accounts/keychain.h"
#include "accounts/profiles.h"
#include "accounts/reconcile.h"
#include "accounts/registry.h"
#include "scratch_folder.h"
#include "workspace/load.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

namespace tw {
namespace {

using nlohmann::json;
using test::read_text;
using test::ScratchFolder;
using test::write_text;

const std::string kPem = "-----BEGIN PRIVATE KEY-----\nMIGTAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBHkwdwIBAQQg\n-----END PRIVATE KEY-----\n";

std::string play_key(const std::string& email) {
  return R"({"client_email":")" + email +
         R"(","private_key":"-----BEGIN PRIVATE KEY-----\nAB\n-----END PRIVATE KEY-----\n","type":"service_account"})";
}

class FakeKeychain : public SecretStore {
 public:
  std::map<std::string, Secret> entries;
  std::optional<std::string> delete_failure;
  std::optional<std::string> get_failure;
  int calls = 0;

 protected:
  std::expected<Secret, std::string> store_get(std::string_view id) override {
    ++calls;
    if (get_failure) return std::unexpected(*get_failure);
    auto it = entries.find(std::string(id));
    if (it == entries.end()) return std::unexpected("keychain: " + std::string(kNoKeychainEntry));
    return it->second;
  }
  std::expected<void, std::string> store_delete(std::string_view id) override {
    ++calls;
    if (delete_failure) return std::unexpected(*delete_failure);
    entries.erase(std::string(id));
    return {};
  }
};

Account legacy(std::string id, AccountKind kind, std::string label) {
  Account a;
  a.id = std::move(id);
  a.kind = kind;
  a.label = std::move(label);
  a.created = "2025-01-01T00:00:00Z";
  return a;
}

Project folder(std::string id, std::string path) {
  Project p;
  p.id = std::move(id);
  p.path = std::move(path);
  p.name = "Game " + p.id.substr(15);
  p.added = "2025-01-01T00:00:00Z";
  return p;
}

class Reconcile : public ::testing::Test {
 protected:
  ScratchFolder root{"tw-reconcile"};
  std::filesystem::path data = root / "data";
  std::filesystem::path creds = root / "creds";
  std::optional<std::filesystem::path> home = root / "home";
  std::filesystem::path registry = root / "home" / ".tidewarden" / "projects.json";
  Guarded<Workspace> workspace;
  FakeKeychain keychain;

  void SetUp() override { std::filesystem::create_directories(data); }
  void TearDown() override { clear_registry_behind(registry); }

  std::expected<void, std::string> run() {
    return reconcile_workspace(ReconcileTarget{workspace, data, creds, home, registry, keychain});
  }
  Workspace& ws() { return **workspace.lock(); }
  Workspace saved() { return load_saved_workspace(data).workspace; }
  // Runs again and says whether anything was written.
  bool second_run_writes() {
    std::filesystem::remove(data / "state.json");
    const std::string before = std::filesystem::exists(registry) ? read_text(registry) : "";
    EXPECT_TRUE(run());
    return std::filesystem::exists(data / "state.json") ||
           (std::filesystem::exists(registry) ? read_text(registry) : "") != before;
  }
};

TEST_F(Reconcile, KeychainKeysMoveIntoProfilesAndTheEntryGoes) {
  ws().accounts = {legacy("00000000000000a1", AccountKind::apple, "Studio A"),
                   legacy("00000000000000a2", AccountKind::play, "Gone")};
  keychain.entries.emplace("00000000000000a1", Secret::apple("ABCDE12345", "issuer", kPem));
  ASSERT_TRUE(run());
  const Account& moved = ws().accounts[0];
  ASSERT_TRUE(moved.profile);
  EXPECT_EQ(moved.id, "00000000000000a1");
  EXPECT_TRUE(keychain.entries.empty());
  struct stat info {};
  ASSERT_EQ(::stat((creds / (*moved.profile + ".json")).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(profile_key_kinds(CredentialsLocation{creds, home}, *moved.profile),
            std::vector<AccountKind>{AccountKind::apple});
  EXPECT_FALSE(ws().accounts[1].profile) << "no entry: stays without profile";
  EXPECT_EQ(saved().accounts, ws().accounts);
  EXPECT_FALSE(second_run_writes());
}

TEST_F(Reconcile, AFailedDeleteStillCountsAsMoved) {
  ws().accounts = {legacy("00000000000000a1", AccountKind::play, "P")};
  keychain.entries.emplace("00000000000000a1", Secret::play(play_key("svc@x.iam")));
  keychain.delete_failure = "keychain: Platform secure storage failure: boom";
  ASSERT_TRUE(run());
  EXPECT_TRUE(ws().accounts[0].profile);
  EXPECT_EQ(keychain.entries.size(), 1u);
  const int calls = keychain.calls;
  ASSERT_TRUE(run());
  EXPECT_EQ(keychain.calls, calls) << "an account with a profile is not looked up again";
}

TEST_F(Reconcile, AnUnreachableStoreIsAskedOncePerSessionUntilTheUserActs) {
  ws().accounts = {legacy("00000000000000a1", AccountKind::play, "P"), legacy("00000000000000a2", AccountKind::play, "Q")};
  const std::string unreachable = "keychain: Couldn't access platform secure storage: no answer within 5000 ms";
  keychain.get_failure = unreachable;
  ASSERT_TRUE(run());
  EXPECT_EQ(keychain.calls, 1) << "the second account is not asked";
  EXPECT_FALSE(ws().accounts[1].profile);
  EXPECT_EQ(keychain.unreachable(), unreachable);
  ASSERT_TRUE(run());
  EXPECT_EQ(keychain.calls, 1) << "nor is the store at the next run";
  EXPECT_EQ(keychain.keychain_delete("00000000000000a1").error(), unreachable);
  EXPECT_EQ(keychain.calls, 1);

  // The user's own action lets the next run ask again; a store that answers now moves the key.
  keychain.retry();
  keychain.get_failure.reset();
  keychain.entries.emplace("00000000000000a2", Secret::play(play_key("svc@x.iam")));
  ASSERT_TRUE(run());
  EXPECT_FALSE(ws().accounts[0].profile);
  EXPECT_TRUE(ws().accounts[1].profile);
  EXPECT_FALSE(keychain.unreachable());
}

TEST_F(Reconcile, OtherKeychainFailuresAreNotRemembered) {
  ws().accounts = {legacy("00000000000000a1", AccountKind::play, "P")};
  for (const std::string& failure : std::vector<std::string>{"keychain: Platform secure storage failure: boom",
                                                              "keychain: unreadable entry",
                                                              "keychain: " + std::string(kNoKeychainEntry)}) {
    SCOPED_TRACE(failure);
    keychain.get_failure = failure;
    const int calls = keychain.calls;
    ASSERT_TRUE(run());
    ASSERT_TRUE(run());
    EXPECT_EQ(keychain.calls, calls + 2);
    EXPECT_FALSE(keychain.unreachable());
  }
}

TEST_F(Reconcile, WithoutTheKeychainStepNoAccountIsAskedNorWarnedAbout) {
  ws().accounts = {legacy("00000000000000a1", AccountKind::play, "P")};
  keychain.entries.emplace("00000000000000a1", Secret::play(play_key("svc@x.iam")));
  ASSERT_TRUE(reconcile_workspace(ReconcileTarget{workspace, data, creds, home, registry, keychain}, KeychainStep::later));
  EXPECT_EQ(keychain.calls, 0);
  EXPECT_FALSE(ws().accounts[0].profile);
  ASSERT_TRUE(run());
  EXPECT_TRUE(ws().accounts[0].profile);
}

TEST_F(Reconcile, ProfilesNobodyNamesBecomeAccountsAppleFirst) {
  const CredentialsLocation location{creds, home};
  ASSERT_TRUE(write_credential_profile(location, "both", "Both Keys", Secret::apple("ABCDE12345", "iss", kPem)));
  ASSERT_TRUE(write_credential_profile(location, "both", "Both Keys", Secret::play(play_key("a@x.iam"))));
  ASSERT_TRUE(write_credential_profile(location, "half", "Half", Secret::apple("ZZZZZ12345", "iss", kPem)));
  ASSERT_TRUE(write_credential_profile(location, "half", "Half", Secret::play(play_key("b@x.iam"))));
  Account known = legacy("00000000000000c1", AccountKind::apple, "Known");
  known.profile = "half";
  ws().accounts = {known};
  ASSERT_TRUE(run());
  ASSERT_EQ(ws().accounts.size(), 4u);
  EXPECT_EQ(ws().accounts[1].kind, AccountKind::apple);
  EXPECT_EQ(ws().accounts[1].profile, "both");
  EXPECT_EQ(ws().accounts[1].label, "Both Keys");
  EXPECT_EQ(ws().accounts[2].kind, AccountKind::play);
  EXPECT_EQ(ws().accounts[2].profile, "both");
  EXPECT_NE(ws().accounts[1].id, ws().accounts[2].id);
  EXPECT_EQ(ws().accounts[3].kind, AccountKind::play);
  EXPECT_EQ(ws().accounts[3].profile, "half");
  EXPECT_FALSE(second_run_writes());
}

TEST_F(Reconcile, MissingRegistryIsWrittenWithTheWorkspacesFlags) {
  ws().projects = {folder("0000000000000001", "/games/a"), folder("0000000000000002", "/games/b")};
  ws().overrides.ignored = {"project:0000000000000001", "project:0000000000000002:android", "account:x"};
  ASSERT_TRUE(run());
  json file = json::parse(read_text(registry));
  EXPECT_EQ(file["projects"][0]["ignored"], json::array({"apple", "play"}));
  EXPECT_EQ(file["projects"][1]["ignored"], json::array({"play"}));
  // Read back from the file: the same keys (the folders' own come after the others).
  EXPECT_EQ(ws().overrides.ignored,
            (std::vector<std::string>{"account:x", "project:0000000000000001", "project:0000000000000002:android"}));
  EXPECT_FALSE(second_run_writes());
}

TEST_F(Reconcile, UnreadableRegistryOrOneWithoutAFolderListKeepsFoldersAndFile) {
  const std::string truncated = R"({"projects":[{"path":"/games/a","id":"0000000000000001"}],"storeA)";
  for (const std::string& text : {truncated, std::string("{}"), std::string(R"({"version":1,"storeApps":[]})"),
                                  std::string(R"({"projects":{},"version":1})"),
                                  std::string(R"({"projects":null,"storeApps":[{"store":"play","appId":"com.a.b"}]})")}) {
    SCOPED_TRACE(text);
    std::filesystem::remove(data / "state.json");
    ws().projects = {folder("0000000000000001", "/games/a")};
    ws().accounts = {legacy("00000000000000b1", AccountKind::play, "P")};
    ws().accounts[0].profile = "p";
    ws().overrides.ignored = {"project:0000000000000001", "app:android:00000000000000b1:com.a.b"};
    ws().overrides.links = {{"ios:x:1", "0000000000000001"}};
    ws().overrides.app_studio = {{"project:0000000000000001", "s"}};
    const Workspace before = ws();
    ASSERT_TRUE(write_text(registry, text));
    ASSERT_TRUE(run());
    EXPECT_EQ(ws(), before);
    EXPECT_EQ(read_text(registry), text);
    EXPECT_FALSE(std::filesystem::exists(data / "state.json"));
  }
}

TEST_F(Reconcile, RegistryOrderNewFoldersAndIdClashes) {
  ws().projects = {folder("0000000000000001", "/games/a"), folder("0000000000000002", "/games/b"),
                   folder("0000000000000003", "/games/c")};
  ws().overrides.links = {{"ios:x:1", "0000000000000003"}};
  ws().overrides.app_studio = {{"project:0000000000000003", "s"}};
  ws().overrides.ignored = {"project:0000000000000003", "project:0000000000000003:ios"};
  ASSERT_TRUE(write_text(registry, R"({"projects":[
    {"path":"/games/b","id":"0000000000000002","name":"Game 2","added":"x"},
    {"path":"/games/a","id":"00000000000000ff","name":"Other name"},
    {"path":"/games/tool","id":"0000000000000003","name":"Tool","added":"t"}
  ],"storeApps":[{"store":"play","appId":"com.a.b"}],"version":1})"));
  ASSERT_TRUE(run());
  ASSERT_EQ(ws().projects.size(), 3u);
  EXPECT_EQ(ws().projects[0].path, "/games/b");
  EXPECT_EQ(ws().projects[1].id, "0000000000000001");
  EXPECT_EQ(ws().projects[1].name, "Game 1");
  EXPECT_EQ(ws().projects[2].id, registry_project_id("/games/tool"));
  EXPECT_EQ(ws().projects[2].name, "Tool");
  // The folder the registry no longer lists goes with its links, studio and whole-folder key.
  EXPECT_TRUE(ws().overrides.links.empty());
  EXPECT_TRUE(ws().overrides.app_studio.empty());
  EXPECT_EQ(ws().overrides.ignored, std::vector<std::string>{"project:0000000000000003:ios"});
  json file = json::parse(read_text(registry));
  EXPECT_EQ(file["projects"][1]["id"], "0000000000000001");
  EXPECT_EQ(file["projects"][1]["name"], "Game 1");
  EXPECT_EQ(file["projects"][2]["id"], registry_project_id("/games/tool"));
  EXPECT_EQ(file["storeApps"].size(), 1u);
  EXPECT_EQ(saved().projects, ws().projects);
  EXPECT_FALSE(second_run_writes());
}

TEST_F(Reconcile, FlagsFromTheRegistryBecomeIgnoreKeys) {
  Account play = legacy("00000000000000b1", AccountKind::play, "P");
  play.profile = "p";
  Account apple1 = legacy("00000000000000b2", AccountKind::apple, "A1");
  apple1.profile = "a1";
  Account apple2 = legacy("00000000000000b3", AccountKind::apple, "A2");
  apple2.profile = "a2";
  ws().accounts = {play, apple1, apple2};
  ws().projects = {folder("0000000000000001", "/games/a")};
  ws().overrides.ignored = {"app:android:old:com.a.b", "account:z", "account:z", "project:0000000000000001"};
  ASSERT_TRUE(write_text(registry, R"({"projects":[{"path":"/games/a","id":"0000000000000001","name":"Game 1",
      "added":"2025-01-01T00:00:00Z","ignored":["play"]}],
    "storeApps":[{"store":"play","appId":"com.a.b","ignored":["play"]},
                 {"store":"apple","appId":"123456","account":"a2","ignored":["apple"]},
                 {"store":"apple","appId":"654321","ignored":["apple"]}],"version":1})"));
  ASSERT_TRUE(run());
  EXPECT_EQ(ws().overrides.ignored,
            (std::vector<std::string>{"account:z", "project:0000000000000001:android", "app:android:00000000000000b1:com.a.b",
                                      "app:ios:00000000000000b3:123456"}));
  EXPECT_EQ(saved().overrides.ignored, ws().overrides.ignored);
  EXPECT_FALSE(second_run_writes());
}

TEST_F(Reconcile, ARegistryBehindIsCaughtUpBeforeItIsTrusted) {
  ws().projects = {folder("0000000000000001", "/games/a"), folder("0000000000000002", "/games/new")};
  ASSERT_TRUE(write_text(registry, R"({"projects":[{"path":"/games/a","id":"0000000000000001","name":"Game 1"},
      {"path":"/games/removed","id":"0000000000000009","name":"Old"}],"version":1})"));
  note_registry_behind(registry, {"/games/removed"});
  ASSERT_TRUE(run());
  ASSERT_EQ(ws().projects.size(), 2u);
  EXPECT_EQ(ws().projects[1].path, "/games/new");
  EXPECT_EQ(registry_entries_of(json::parse(read_text(registry))).size(), 2u);
  EXPECT_FALSE(registry_behind(registry));

  // While the catch-up cannot be written, the folder list stays as it is.
  note_registry_behind(registry, {});
  const auto blocker = registry.parent_path() / ("projects.tmp-" + std::to_string(::getpid()));
  std::filesystem::create_directories(blocker);
  ws().projects.push_back(folder("0000000000000003", "/games/third"));
  ASSERT_TRUE(run());
  EXPECT_EQ(ws().projects.size(), 3u);
  EXPECT_TRUE(registry_behind(registry));
}

TEST_F(Reconcile, PoisonedLockAndFailedSave) {
  ws().accounts = {};
  const CredentialsLocation location{creds, home};
  ASSERT_TRUE(write_credential_profile(location, "p", "P", Secret::play(play_key("a@x.iam"))));
  std::filesystem::remove_all(data);
  ASSERT_TRUE(write_text(data, "a file where the data folder should be"));
  auto failed = run();
  ASSERT_FALSE(failed);
  EXPECT_EQ(ws().accounts.size(), 1u) << "the change stays in memory";
  try {
    auto held = workspace.lock();
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(run().error(), "state poisoned");
}

}  // namespace
}  // namespace tw
