// Credential profiles: the folder layout shared with the command-line tool, key values
// inline or as paths, the profile choice for a new key, and the private file writes.
#include "accounts/private_files.h"
#include "accounts/profiles.h"
#include "core/pretty_json.h"
#include "ordinary_user.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace tw {
namespace {

using test::read_text;
using test::ScratchFolder;
using test::write_text;

const std::string kPem = "-----BEGIN PRIVATE KEY-----\nMIGTAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBHkwdwIBAQQg\n-----END PRIVATE KEY-----\n";

unsigned mode_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

std::string play_key(const std::string& email) {
  return R"({"client_email":")" + email + R"(","private_key":"-----BEGIN PRIVATE KEY-----\nAB\n-----END PRIVATE KEY-----\n","type":"service_account"})";
}

struct Folder {
  ScratchFolder root{"tw-profiles"};
  CredentialsLocation location{root / "creds", root / "home"};
  std::filesystem::path file(std::string_view rel) const { return location.dir / rel; }
};

TEST(ProfileNames, NameRuleAndSlugs) {
  for (const std::string& name : std::vector<std::string>{"Studio.A_1", "a", "0-x", std::string(64, 'b')}) EXPECT_TRUE(is_profile_name(name)) << name;
  for (const std::string& name : std::vector<std::string>{"", ".a", "-a", "_a", "a/b", "a b", "ä", std::string(65, 'b')})
    EXPECT_FALSE(is_profile_name(name)) << name;

  const std::pair<std::string, std::string> slugs[] = {
      {"Studio A / iOS", "studio-a-ios"}, {"Ünïcode", "n-code"},  {"___", "account"},
      {"  ..Team..  ", "team"},           {"", "account"},        {"A_b.c", "a_b.c"},
      {std::string(70, 'x'), std::string(56, 'x')},
  };
  for (const auto& [label, slug] : slugs) EXPECT_EQ(profile_slug(label), slug) << label;
}

TEST(ProfileKeys, InlineAndPathValues) {
  Folder f;
  ASSERT_TRUE(write_text(f.root / "home/keys/k.p8", "HOME KEY"));
  ASSERT_TRUE(write_text(f.file("keys/k.p8"), "REL KEY"));
  ASSERT_TRUE(write_text(f.root / "abs.p8", "ABS KEY"));
  EXPECT_EQ(*read_key_value(f.location, kPem), kPem);
  EXPECT_EQ(*read_key_value(f.location, R"(  {"client_email":"a"})"), R"(  {"client_email":"a"})");
  EXPECT_EQ(*read_key_value(f.location, "~/keys/k.p8"), "HOME KEY");
  EXPECT_EQ(*read_key_value(f.location, "keys/k.p8"), "REL KEY");
  EXPECT_EQ(*read_key_value(f.location, (f.root / "abs.p8").string()), "ABS KEY");
  EXPECT_EQ(read_key_value(f.location, "keys/missing.p8").error(), "key file: No such file or directory");

  CredentialsLocation homeless{f.location.dir, std::nullopt};
  EXPECT_EQ(resolve_key_path(homeless, "~/keys/k.p8"), f.location.dir / "~/keys/k.p8");

  // Blank values count as absent; a number label is absent when read but present for writing.
  ASSERT_TRUE(write_text(f.file("s.json"), R"({"ASC_KEY_ID":" K1 ","ASC_ISSUER_ID":"i","ASC_P8":"   ","label":42})"));
  auto secret = read_profile_secret(f.location, "s", AccountKind::apple);
  ASSERT_TRUE(secret) << secret.error();
  EXPECT_EQ(secret->key_id, "K1");
  EXPECT_EQ(secret->p8, "");
  EXPECT_FALSE(profile_string_value(*read_profile_json(f.location, "s"), "label"));
}

TEST(ProfileKeys, ReadFailuresNameTheProfileNeverTheKey) {
  Folder f;
  ASSERT_TRUE(write_text(f.file("bad.json"), "{\"ASC_P8\": \"" + std::string("-----BEGIN PRIVATE KEY-----") + "\" oops"));
  ASSERT_TRUE(write_text(f.file("arr.json"), "[1]"));
  ASSERT_TRUE(write_text(f.file("noid.json"), R"({"ASC_ISSUER_ID":"x"})"));
  ASSERT_TRUE(write_text(f.file("noiss.json"), R"({"ASC_KEY_ID":"x"})"));
  ASSERT_TRUE(write_text(f.file("noplay.json"), R"({"PLAY_SERVICE_ACCOUNT":""})"));
  ASSERT_TRUE(write_text(f.file("lost.json"), R"({"ASC_KEY_ID":"x","ASC_ISSUER_ID":"y","ASC_P8":"lost/app-store-connect.p8"})"));
  // Key files named by path are read up to the size a picked key may have, no further.
  ASSERT_TRUE(write_text(f.file("big/play.json"), std::string(kMaxKeyFileBytes + 1, ' ')));
  ASSERT_TRUE(write_text(f.file("exact/play.json"), play_key("a@x.iam") + std::string(kMaxKeyFileBytes - play_key("a@x.iam").size(), ' ')));
  ASSERT_TRUE(write_text(f.file("big.json"), R"({"PLAY_SERVICE_ACCOUNT":"big/play.json"})"));
  ASSERT_TRUE(write_text(f.file("exact.json"), R"({"PLAY_SERVICE_ACCOUNT":"exact/play.json"})"));
  ASSERT_TRUE(write_text(f.file("zero.json"), R"({"ASC_KEY_ID":"x","ASC_ISSUER_ID":"y","ASC_P8":"/dev/zero"})"));
  // Anything but a regular file is refused at once, without reading it: a FIFO nobody writes
  // to would block the read for good, a device would never end.
  ASSERT_EQ(::mkfifo(f.file("fifo.p8").c_str(), 0600), 0);
  ASSERT_TRUE(write_text(f.file("fifo.json"), R"({"ASC_KEY_ID":"x","ASC_ISSUER_ID":"y","ASC_P8":"fifo.p8"})"));
  ASSERT_TRUE(write_text(f.file("fifoplay.json"), R"({"PLAY_SERVICE_ACCOUNT":"fifo.p8"})"));
  ASSERT_TRUE(write_text(f.file("folder/x"), ""));
  ASSERT_TRUE(write_text(f.file("dir.json"), R"({"PLAY_SERVICE_ACCOUNT":"folder"})"));
  // The profile itself: the same refusal, and the key files' size bound.
  ASSERT_EQ(::mkfifo(f.file("piped.json").c_str(), 0600), 0);
  std::filesystem::create_directories(f.file("folded.json"));
  ASSERT_TRUE(write_text(f.file("huge.json"), R"({"ASC_KEY_ID":"x","ASC_ISSUER_ID":"y","pad":")" +
                                                  std::string(kMaxKeyFileBytes, 'p') + "\"}"));
  const std::tuple<std::string, AccountKind, std::string> cases[] = {
      {".x", AccountKind::apple, "profile .x: not a profile name"},
      {"none", AccountKind::apple, "profile none: No such file or directory"},
      {"bad", AccountKind::apple, "profile bad: not a JSON object"},
      {"arr", AccountKind::play, "profile arr: not a JSON object"},
      {"noid", AccountKind::apple, "profile noid: no ASC_KEY_ID"},
      {"noiss", AccountKind::apple, "profile noiss: no ASC_ISSUER_ID"},
      {"noplay", AccountKind::play, "profile noplay: no PLAY_SERVICE_ACCOUNT"},
      {"lost", AccountKind::apple, "key file: No such file or directory"},
      {"big", AccountKind::play, "key file: file too large for a key"},
      {"zero", AccountKind::apple, "key file: not a regular file"},
      {"fifo", AccountKind::apple, "key file: not a regular file"},
      {"fifoplay", AccountKind::play, "key file: not a regular file"},
      {"dir", AccountKind::play, "key file: not a regular file"},
      {"piped", AccountKind::apple, "profile piped: not a regular file"},
      {"folded", AccountKind::play, "profile folded: not a regular file"},
      {"huge", AccountKind::apple, "profile huge: file too large for a profile"},
  };
  for (const auto& [name, kind, text] : cases) EXPECT_EQ(read_profile_secret(f.location, name, kind).error(), text);
  auto exact = read_profile_secret(f.location, "exact", AccountKind::play);
  ASSERT_TRUE(exact) << exact.error();
  EXPECT_EQ(exact->service_account.size(), kMaxKeyFileBytes);
}

TEST(ProfileKeys, FilesTheUserCannotReadFailWithTheSystemText) {
  TW_SKIP_AS_ROOT();
  Folder f;
  Guarded<Workspace> workspace(default_workspace());
  {
    auto held = workspace.lock();
    (*held)->accounts = {{"00000000000000a1", "A", AccountKind::apple, "2024-01-01T00:00:00Z", {}, "studio-a", {}}};
  }
  ASSERT_TRUE(write_credential_profile(f.location, "studio-a", "A", Secret::apple("ABCDE12345", "iss", kPem)));
  const auto key = f.file("studio-a/app-store-connect.p8");
  EXPECT_EQ(mode_of(key), 0600u);
  EXPECT_EQ(mode_of(f.file("studio-a.json")), 0600u);
  EXPECT_EQ(mode_of(f.file("studio-a")), 0700u);
  EXPECT_EQ(mode_of(f.location.dir), 0700u);

  ASSERT_EQ(::chmod(key.c_str(), 0), 0);
  EXPECT_EQ(read_key_value(f.location, key.string()).error(), "key file: Permission denied");
  EXPECT_EQ(read_account_secret(workspace, f.location, "00000000000000a1").error(), "key file: Permission denied");
  ASSERT_EQ(::chmod(f.file("studio-a.json").c_str(), 0), 0);
  EXPECT_EQ(read_profile_secret(f.location, "studio-a", AccountKind::apple).error(), "profile studio-a: Permission denied");
  EXPECT_TRUE(profile_key_kinds(f.location, "studio-a").empty());
  // Nothing was narrowed further or rewritten by the failed reads.
  EXPECT_EQ(mode_of(key), 0u);
  ASSERT_EQ(::chmod(key.c_str(), 0600), 0);
  EXPECT_EQ(read_text(key), kPem);
}

TEST(ProfileListing, ValidNamesSortedAndKinds) {
  Folder f;
  EXPECT_TRUE(list_profiles(f.location.dir).empty());
  for (auto name : {"b.json", "A.json", ".json", "_x.json", "c.txt", "a.json"}) ASSERT_TRUE(write_text(f.file(name), "{}"));
  std::filesystem::create_directories(f.file("d.json"));
  EXPECT_EQ(list_profiles(f.location.dir), (std::vector<std::string>{"A", "a", "b", "d"}));

  ASSERT_TRUE(write_text(f.file("both.json"), R"({"PLAY_SERVICE_ACCOUNT":"x","ASC_ISSUER_ID":"i","ASC_KEY_ID":"k"})"));
  EXPECT_EQ(profile_key_kinds(f.location, "both"), (std::vector<AccountKind>{AccountKind::apple, AccountKind::play}));
  EXPECT_TRUE(profile_key_kinds(f.location, "d").empty());
  EXPECT_EQ(service_account_email(play_key("a@b")), "a@b");
  EXPECT_FALSE(service_account_email("[1]"));
}

TEST(ProfileWrite, AppleThenPlayShareOneProfileWithTheExactLayout) {
  Folder f;
  const Secret apple = Secret::apple("ABCDE12345", "0a1b2c3d-0000-1111-2222-333344445555", kPem);
  ASSERT_TRUE(write_credential_profile(f.location, "studio-a", "  Studio A ", apple));
  EXPECT_EQ(read_text(f.file("studio-a.json")),
            "{\n  \"ASC_ISSUER_ID\": \"0a1b2c3d-0000-1111-2222-333344445555\",\n  \"ASC_KEY_ID\": \"ABCDE12345\",\n"
            "  \"ASC_P8\": \"studio-a/app-store-connect.p8\",\n  \"label\": \"Studio A\"\n}\n");
  EXPECT_EQ(read_text(f.file("studio-a/app-store-connect.p8")), kPem);
  EXPECT_EQ(mode_of(f.location.dir), 0700u);
  EXPECT_EQ(mode_of(f.file("studio-a")), 0700u);
  EXPECT_EQ(mode_of(f.file("studio-a.json")), 0600u);
  EXPECT_EQ(mode_of(f.file("studio-a/app-store-connect.p8")), 0600u);

  // Members the host does not know keep their form; the label stays the first one.
  std::string text = read_text(f.file("studio-a.json"));
  text.insert(2, "  \"PLAY_DEVELOPER_ID\": \"123\",\n  \"x\": [1.50, 1e3, {}],\n  \"ASC_VENDOR_NUMBER\": \"8\",\n");
  ASSERT_TRUE(write_text(f.file("studio-a.json"), text));
  const Secret play = Secret::play(play_key("svc@x.iam"));
  ASSERT_TRUE(write_credential_profile(f.location, "studio-a", "Other", play));
  EXPECT_EQ(read_text(f.file("studio-a.json")),
            "{\n  \"ASC_ISSUER_ID\": \"0a1b2c3d-0000-1111-2222-333344445555\",\n  \"ASC_KEY_ID\": \"ABCDE12345\",\n"
            "  \"ASC_P8\": \"studio-a/app-store-connect.p8\",\n  \"ASC_VENDOR_NUMBER\": \"8\",\n"
            "  \"PLAY_DEVELOPER_ID\": \"123\",\n  \"PLAY_SERVICE_ACCOUNT\": \"studio-a/play-service-account.json\",\n"
            "  \"label\": \"Studio A\",\n  \"x\": [\n    1.50,\n    1e3,\n    {}\n  ]\n}\n");
  EXPECT_EQ(read_text(f.file("studio-a/play-service-account.json")), play.service_account);
  EXPECT_EQ(profile_key_kinds(f.location, "studio-a"), (std::vector<AccountKind>{AccountKind::apple, AccountKind::play}));

  EXPECT_EQ(write_credential_profile(f.location, "-bad", "x", play).error(), "profile -bad: not a profile name");
  ASSERT_TRUE(write_text(f.file("broken.json"), "nope"));
  EXPECT_EQ(write_credential_profile(f.location, "broken", "x", play).error(), "profile broken: not a JSON object");
  EXPECT_EQ(read_text(f.file("broken.json")), "nope");
}

TEST(ProfileWrite, ChoosingTheProfileForANewKey) {
  Folder f;
  const Secret apple1 = Secret::apple("KEY0000001", "i", kPem);
  ASSERT_TRUE(write_credential_profile(f.location, "zeta", "Zeta", apple1));
  // The same key id goes back into its profile whatever the name.
  EXPECT_EQ(choose_profile_name(f.location, "Studio A", Secret::apple("KEY0000001", "i", "")), "zeta");
  // A new key: the slug, then the slug with the kind, then a counter.
  const Secret apple2 = Secret::apple("KEY0000002", "i", kPem);
  EXPECT_EQ(choose_profile_name(f.location, "Studio A", apple2), "studio-a");
  ASSERT_TRUE(write_credential_profile(f.location, "studio-a", "Studio A", Secret::play(play_key("p@x"))));
  EXPECT_EQ(choose_profile_name(f.location, "Studio A", apple2), "studio-a");
  ASSERT_TRUE(write_credential_profile(f.location, "studio-a", "Studio A", apple2));
  const Secret apple3 = Secret::apple("KEY0000003", "i", kPem);
  EXPECT_EQ(choose_profile_name(f.location, "Studio A", apple3), "studio-a-apple");
  ASSERT_TRUE(write_credential_profile(f.location, "studio-a-apple", "Studio A", apple3));
  EXPECT_EQ(choose_profile_name(f.location, "Studio A", Secret::apple("KEY0000004", "i", kPem)), "studio-a-apple-2");
  // A Play key matches by its service account's e-mail, file or inline.
  EXPECT_EQ(choose_profile_name(f.location, "New", Secret::play(play_key("p@x"))), "studio-a");
  ASSERT_TRUE(write_text(f.file("inline.json"), nlohmann::json{{"PLAY_SERVICE_ACCOUNT", play_key("q@x")}}.dump()));
  EXPECT_EQ(choose_profile_name(f.location, "New", Secret::play(play_key("q@x"))), "inline");
  EXPECT_EQ(choose_profile_name(f.location, "New", Secret::play(play_key("r@x"))), "new");
}

TEST(PrivateFiles, AtomicWriteNarrowsALeftoverTemporaryFile) {
  ScratchFolder root("tw-atomic");
  const auto target = root / "studio-a.json";
  const auto temp = atomic_temp_path(target);
  EXPECT_EQ(temp.filename().string(), "studio-a.tmp-" + std::to_string(::getpid()));
  EXPECT_EQ(atomic_temp_path(root / "app-store-connect.p8").filename().string(),
            "app-store-connect.tmp-" + std::to_string(::getpid()));
  ASSERT_TRUE(write_text(temp, "old leftover content that is longer"));
  ASSERT_EQ(::chmod(temp.c_str(), 0644), 0);
  ASSERT_TRUE(write_file_atomic(target, "secret"));
  EXPECT_EQ(read_text(target), "secret");
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_FALSE(std::filesystem::exists(temp));

  EXPECT_EQ(write_file_atomic(root / "no/such/x.json", "a").error(),
            (root / "no/such/x.tmp-").string() + std::to_string(::getpid()) + ": No such file or directory");
  ASSERT_TRUE(write_text(root / "file", "x"));
  EXPECT_EQ(create_private_dir(root / "file/sub").error(), (root / "file/sub").string() + ": Not a directory");
  ASSERT_TRUE(create_private_dir(root / "a/b"));
  EXPECT_EQ(mode_of(root / "a/b"), 0700u);
}

TEST(ProfileAccounts, ReadAccountSecretAndCredentials) {
  Folder f;
  Guarded<Workspace> workspace(default_workspace());
  {
    auto held = workspace.lock();
    Account moved{"00000000000000a1", "A", AccountKind::apple, "2024-01-01T00:00:00Z", {}, "studio-a", {}};
    Account legacy{"00000000000000a2", "B", AccountKind::play, "2024-01-01T00:00:00Z", {}, std::nullopt, {}};
    (*held)->accounts = {moved, legacy};
  }
  EXPECT_EQ(read_account_secret(workspace, f.location, "ffffffffffffffff").error(), "unknown account");
  EXPECT_EQ(read_account_secret(workspace, f.location, "00000000000000a2").error(),
            "the account's key has not moved from the keychain yet: restart tidewarden, or add the key again");
  ASSERT_TRUE(write_credential_profile(f.location, "studio-a", "A", Secret::apple("ABCDE12345", "iss", kPem)));
  auto secret = read_account_secret(workspace, f.location, "00000000000000a1");
  ASSERT_TRUE(secret) << secret.error();
  std::filesystem::remove(f.file("studio-a/app-store-connect.p8"));
  EXPECT_EQ(read_account_secret(workspace, f.location, "00000000000000a1").error(), "key file: No such file or directory");

  nlohmann::json credentials = {{"ASC_P8", "old"}, {"OTHER", "kept"}};
  add_secret_env(*secret, credentials);
  add_secret_env(Secret::play("{}"), credentials);
  EXPECT_EQ(credentials, (nlohmann::json{{"ASC_KEY_ID", "ABCDE12345"}, {"ASC_ISSUER_ID", "iss"}, {"ASC_P8", kPem},
                                         {"OTHER", "kept"}, {"PLAY_SERVICE_ACCOUNT", "{}"}}));
  nlohmann::json no_p8 = nlohmann::json::object();
  add_secret_env(Secret::apple("K", "I", ""), no_p8);
  EXPECT_FALSE(no_p8.contains("ASC_P8"));
}

TEST(PrettyJson, KeepsNumberFormsAndSortsKeys) {
  auto parsed = parse_json_keeping_numbers(R"({"b":[1.0,-0.5e-3,123456789012345678901234],"a":{"z":null,"y":true},"c":"é\n"})");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(write_json_pretty(*parsed),
            "{\n  \"a\": {\n    \"y\": true,\n    \"z\": null\n  },\n  \"b\": [\n    1.0,\n    -0.5e-3,\n"
            "    123456789012345678901234\n  ],\n  \"c\": \"é\\n\"\n}");
  EXPECT_FALSE(parse_json_keeping_numbers("{} x"));
  EXPECT_EQ(write_json_pretty(nlohmann::json(std::nan(""))), "null");
}

}  // namespace
}  // namespace tw
