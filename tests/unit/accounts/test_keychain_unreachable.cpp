// A Secret Service that takes its name on the bus but never answers: every keychain call gives
// up after the store's time limit with the unreachable text, instead of holding its caller.
#include "accounts/keychain.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

extern char** environ;

namespace tw {
namespace {

constexpr const char* kSilentService = R"py(
import sys
from gi.repository import Gio, GLib
XML = '<node><interface name="org.freedesktop.Secret.Service">' \
      '<method name="OpenSession"><arg type="s" direction="in"/><arg type="v" direction="in"/>' \
      '<arg type="v" direction="out"/><arg type="o" direction="out"/></method></interface></node>'
held = []
def on_call(conn, sender, path, iface, method, params, invocation):
    held.append(invocation)  # never answered
def on_bus(conn, name):
    conn.register_object('/org/freedesktop/secrets', Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0], on_call, None, None)
def on_name(conn, name):
    print('ready', flush=True)
Gio.bus_own_name(Gio.BusType.SESSION, 'org.freedesktop.secrets', Gio.BusNameOwnerFlags.NONE, on_bus, on_name, None)
GLib.MainLoop().run()
)py";

struct Spawned {
  pid_t pid = -1;
  int out = -1;
  ~Spawned() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
    if (out >= 0) ::close(out);
  }
};

std::string read_line(int fd) {
  std::string line;
  char c;
  while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

Spawned spawn_with_stdout(std::vector<std::string> argv) {
  Spawned child;
  int out[2];
  if (::pipe(out) != 0) return child;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn(&child.pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  child.out = out[0];
  return child;
}

TEST(KeychainUnreachable, ASilentServiceGivesUpWithTheUnreachableText) {
  Spawned bus = spawn_with_stdout({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"});
  ASSERT_GT(bus.pid, 0);
  const std::string address = read_line(bus.out);
  ASSERT_FALSE(address.empty());
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  Spawned service = spawn_with_stdout({"/usr/bin/python3", "-c", kSilentService});
  ASSERT_EQ(read_line(service.out), "ready");

  SecretStore store(std::chrono::milliseconds(300));
  auto got = store.keychain_get("00000000000000a1");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "keychain: Couldn't access platform secure storage: no answer within 300 ms");
  // Remembered for the session: the next operation answers the same at once.
  EXPECT_EQ(store.unreachable(), got.error());
  auto deleted = store.keychain_delete("00000000000000a1");
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error(), got.error());
  // Until the user acts: then the store is asked again, and gives up again.
  store.retry();
  EXPECT_FALSE(store.unreachable());
  auto again = store.keychain_delete("00000000000000a1");
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().starts_with("keychain: Couldn't access platform secure storage: ")) << again.error();
  EXPECT_TRUE(store.unreachable());
}

}  // namespace
}  // namespace tw
