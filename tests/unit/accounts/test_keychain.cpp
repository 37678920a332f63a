// The keychain store against a real Secret Service: gnome-keyring on a D-Bus session of the
// test's own, with a throwaway login keyring in a temporary home.
#include "accounts/keychain.h"
#include "app/state.h"
#include "commands/account_edits.h"
#include "scratch_folder.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

// Passed to posix_spawnp so that each daemon inherits this process's environment, including the
// variables set by setenv before the keyring daemon starts.
extern char** environ;

namespace tw {
namespace {

// The JSON form alone needs no service.
TEST(SecretJson, WrittenCompactKindFirstAndReadStrictly) {
  // The output is compact, with kind first and the other fields in a fixed order; the Play service
  // account stays a string even when it holds JSON.
  EXPECT_EQ(secret_to_json(Secret::play("{\"a\":1}")), R"({"kind":"play","service_account":"{\"a\":1}"})");
  EXPECT_EQ(secret_to_json(Secret::apple("K", "I", "")), R"({"kind":"apple","key_id":"K","issuer_id":"I","p8":""})");

  // Reading accepts any key order and skips the extra "label" member.
  auto apple = secret_from_json(R"({"p8":"","issuer_id":"I","key_id":"K","label":"x","kind":"apple"})");
  ASSERT_TRUE(apple);
  EXPECT_EQ(apple->kind, AccountKind::apple);
  EXPECT_EQ(apple->key_id, "K");
  EXPECT_EQ(apple->p8, "");
  auto play = secret_from_json(R"({"kind":"play","service_account":"S"})");
  ASSERT_TRUE(play);
  EXPECT_EQ(play->service_account, "S");
  // Each of these is refused: a missing p8, a kind in the wrong case, a service account that is
  // not a string, an array, text that is not JSON, and an object with no kind.
  for (const char* bad : {R"({"kind":"apple","key_id":"K","issuer_id":"I"})", R"({"kind":"Apple","key_id":"K","issuer_id":"I","p8":""})",
                          R"({"kind":"play","service_account":1})", R"(["play"])", "not json", R"({"service_account":"S"})"})
    EXPECT_FALSE(secret_from_json(bad)) << bad;
}

// A child process in a session of its own, ended at the end of the test suite.
struct Child {
  // -1 means no child is running, so stop() does nothing.
  pid_t pid = -1;
  // SIGTERM ends the daemon and waitpid reaps it; pid is reset afterwards so a second call is a
  // no-op.
  void stop() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
    pid = -1;
  }
};

class Keychain : public ::testing::Test {
 protected:
  // Runs once for the whole suite, in this order: scratch home, private bus, environment, keyring
  // daemon, then a wait until the Secret Service name is taken.
  static void SetUpTestSuite() {
    home_ = std::make_unique<test::ScratchFolder>("tw-keyring");
    // The bus, with its address read from its standard output.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The daemon's standard output becomes the pipe's write end, and --print-address=1 makes it
    // write its address there.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const char* bus_argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr};
    ASSERT_EQ(posix_spawnp(&bus_.pid, "dbus-daemon", &actions, nullptr, const_cast<char**>(bus_argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string address;
    // The address is read one byte at a time up to the first newline, so the rest of the output is
    // never waited for.
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') address += c;
    ::close(out[0]);
    ASSERT_FALSE(address.empty());
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    const std::string home = home_->path().string();
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", home.c_str(), 1);

    // The keyring daemon reads the login keyring's password from its standard input.
    int in[2];
    ASSERT_EQ(::pipe(in), 0);
    posix_spawn_file_actions_init(&actions);
    // The read end of the second pipe becomes the daemon's standard input, where --unlock reads
    // the login keyring password.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    const char* keyring_argv[] = {"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets", nullptr};
    ASSERT_EQ(posix_spawnp(&keyring_.pid, "gnome-keyring-daemon", &actions, nullptr,
                           const_cast<char**>(keyring_argv), environ),
              0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    // The four bytes "test" are the password; closing the pipe afterwards marks the end of the
    // input.
    ASSERT_EQ(::write(in[1], "test", 4), 4);
    ::close(in[1]);

    // Ready once the service name has an owner.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus, nullptr);
    bool owned = false;
    // Polls NameHasOwner up to 2000 times with 10 ms pauses, so about 20 seconds at most; a failed
    // call simply counts as not owned yet.
    for (int i = 0; i < 2000 && !owned; ++i) {
      GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "NameHasOwner",
                                                    g_variant_new("(s)", "org.freedesktop.secrets"),
                                                    G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      if (reply) {
        gboolean has = FALSE;
        g_variant_get(reply, "(b)", &has);
        g_variant_unref(reply);
        owned = has;
      }
      if (!owned) g_usleep(10000);
    }
    g_object_unref(bus);
    ASSERT_TRUE(owned) << "gnome-keyring did not take the Secret Service name";
  }

  // The keyring daemon is stopped before the bus it is connected to, and the scratch home is
  // removed last.
  static void TearDownTestSuite() {
    keyring_.stop();
    bus_.stop();
    home_.reset();
  }

  // An entry as another program (or an older version) may have stored it.
  static void plant(const char* schema_name, const std::string& user, const std::string& secret) {
    // Two string attributes, "service" and "user", closed by a null entry; only the schema name
    // changes from call to call, so entries can be planted under different names with the same
    // attributes.
    const SecretSchema schema = {schema_name, SECRET_SCHEMA_NONE,
                                 {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SecretSchemaAttributeType(0)}},
                                 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    GError* error = nullptr;
    // Stored in the default collection with service=dev.tidewarden.desktop and user set to the
    // account id.
    ASSERT_TRUE(secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, "planted", secret.c_str(), nullptr,
                                           &error, "service", "dev.tidewarden.desktop", "user", user.c_str(), nullptr))
        << (error ? error->message : "");
  }

  // Generous: the keyring may be slow on a loaded machine; only failures are asserted.
  SecretStore store{std::chrono::seconds(60)};
  static inline std::unique_ptr<test::ScratchFolder> home_;
  static inline Child bus_;
  static inline Child keyring_;
};

// A missing entry gets its own error text, and deleting it still succeeds.
TEST_F(Keychain, MissingEntryIsToldApartAndDeletingItSucceeds) {
  auto got = store.keychain_get("00000000000000f0");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "keychain: No matching entry found in secure storage");
  EXPECT_TRUE(store.keychain_delete("00000000000000f0"));
}

TEST_F(Keychain, StoredKeysReadBackAndDeleteTwice) {
  ASSERT_TRUE(store.keychain_set("00000000000000a1", Secret::apple("KEY", "ISS", "")));
  auto got = store.keychain_get("00000000000000a1");
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->key_id, "KEY");
  EXPECT_EQ(got->p8, "");
  EXPECT_TRUE(store.keychain_delete("00000000000000a1"));
  // Deleting a second time also succeeds, because an absent entry counts as deleted.
  EXPECT_TRUE(store.keychain_delete("00000000000000a1"));
  EXPECT_FALSE(store.keychain_get("00000000000000a1"));
}

// The entry is planted under an unrelated schema name and with its keys in another order, and it
// is still found and read.
TEST_F(Keychain, EntriesAreFoundWhateverSchemaNameTheyCarry) {
  plant("org.example.older", "00000000000000b1", R"({"service_account":"S","kind":"play"})");
  auto got = store.keychain_get("00000000000000b1");
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->kind, AccountKind::play);
  EXPECT_TRUE(store.keychain_delete("00000000000000b1"));
  EXPECT_EQ(store.keychain_get("00000000000000b1").error(), "keychain: No matching entry found in secure storage");
}

TEST_F(Keychain, UnreadableAndAmbiguousEntries) {
  // The planted text has no p8, so it fails the strict read, and the error names no field.
  plant("org.example.one", "00000000000000c1", R"({"kind":"apple","key_id":"K","issuer_id":"I"})");
  EXPECT_EQ(store.keychain_get("00000000000000c1").error(), "keychain: unreadable entry");

  // The same id stored under two schema names gives two matches: reading fails with the count and
  // without any secret text, and deleting also refuses.
  plant("org.example.one", "00000000000000c2", R"({"kind":"play","service_account":"A"})");
  plant("org.example.two", "00000000000000c2", R"({"kind":"play","service_account":"B"})");
  auto got = store.keychain_get("00000000000000c2");
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().starts_with("keychain: Entry is matched by 2 credentials: ")) << got.error();
  EXPECT_EQ(got.error().find("\"A\""), std::string::npos) << "no key text in the message";
  EXPECT_FALSE(store.keychain_delete("00000000000000c2"));
}

// An account whose key is still in the keychain: a removal whose save fails puts the deleted
// entry back, so the account and its key are as they were.
TEST_F(Keychain, ARemovalWhoseSaveFailsPutsTheKeyBack) {
  ::setenv("TIDEWARDEN_TEST_KEYCHAIN_TIMEOUT_MS", "60000", 1);  // a loaded machine: only failures count
  test::ScratchFolder root{"tw-keychain-removal"};
  std::filesystem::create_directories(root / "data");
  auto cache = open_reads_cache_in(root / "data", {});
  ASSERT_TRUE(cache);
  // The app state is built over scratch folders with an empty workspace and a freshly opened reads
  // cache.
  AppState state(root / "data", root / "creds", root / "home", root / "projects.json", default_sidecar_options(),
                 Workspace{}, std::move(*cache));
  const std::string id = "00000000000000d1";
  ASSERT_TRUE(store.keychain_set(id, Secret::play("KEY TEXT")));
  Account account;
  account.id = id;
  account.label = "Legacy";
  account.kind = AccountKind::play;
  account.created = "2026-01-01T00:00:00Z";
  (*state.workspace.lock())->accounts = {account};
  const Workspace before = **state.workspace.lock();
  // A directory at the path the save writes first makes every write fail with EISDIR.
  std::filesystem::create_directories(root / "data" / "state.json.tmp");  // makes every save fail

  // The failed removal must leave the workspace equal to its earlier copy and bring the deleted
  // key back into the keychain.
  auto failed = account_remove_body(state, id, "20260101T000000Z");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, std::strerror(EISDIR));
  EXPECT_EQ(**state.workspace.lock(), before);
  auto kept = store.keychain_get(id);
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(kept->service_account, "KEY TEXT");

  // Once the directory is gone, the same removal succeeds: the account list is empty and the key
  // is no longer in the keychain.
  std::filesystem::remove(root / "data" / "state.json.tmp");
  ASSERT_TRUE(account_remove_body(state, id, "20260101T000000Z"));
  EXPECT_TRUE((*state.workspace.lock())->accounts.empty());
  EXPECT_EQ(store.keychain_get(id).error(), "keychain: No matching entry found in secure storage");
}

}  // namespace
}  // namespace tw
