// An application state for store tests: a workspace in memory, a credentials folder and a
// reads cache in a fresh folder, and the built stand-in tool as the sidecar.
#pragma once

#include "accounts/profiles.h"
#include "app/state.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tw::test {

inline const std::string kTestPem =
    "-----BEGIN PRIVATE KEY-----\nMIGTAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBHkwdwIBAQQgTESTKEY\n-----END PRIVATE KEY-----\n";

inline std::string test_play_key(const std::string& email) {
  return nlohmann::json{{"client_email", email},
                        {"private_key", "-----BEGIN PRIVATE KEY-----\nAB\n-----END PRIVATE KEY-----\n"},
                        {"type", "service_account"}}
      .dump();
}

struct StoreState {
  ScratchFolder root{"tw-store"};
  std::shared_ptr<std::mutex> events_mutex = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<nlohmann::json>> events = std::make_shared<std::vector<nlohmann::json>>();
  std::unique_ptr<AppState> state;

  StoreState() {
    std::filesystem::create_directories(root / "data");
    SidecarOptions options;
    options.current_exe = [] { return std::expected<std::filesystem::path, std::string>(TW_BINARY_DIR "/tidewarden-desktop"); };
    options.emit = [m = events_mutex, e = events](std::string_view name, const nlohmann::json& payload) {
      std::lock_guard lock(*m);
      e->push_back({{"event", std::string(name)}, {"payload", payload}});
    };
    auto cache = open_reads_cache_in(root / "data", [](std::string_view) {});
    state = std::make_unique<AppState>(root / "data", root / "creds", root / "home", root / "projects.json",
                                       std::move(options), default_workspace(), std::move(*cache));
  }
  ~StoreState() { stop_sidecar_at_exit(state->sidecar); }

  CredentialsLocation location() const { return {state->credentials_dir, state->home}; }

  // A demo game's folder with only its config, and a folder record using the accounts.
  std::string add_folder(const std::string& id, const std::string& name, const std::string& bundle,
                         const std::string& app_id, std::optional<std::string> apple, std::optional<std::string> play) {
    const auto folder = root / ("apps/" + id);
    std::filesystem::create_directories(folder);
    write_text(folder / "tidewarden.config.json",
               nlohmann::json{{"name", name}, {"apple", {{"bundleId", bundle}, {"appId", app_id}}},
                              {"play", {{"packageName", bundle}}}}
                   .dump());
    auto held = state->workspace.lock();
    (*held)->projects.push_back(Project{id, folder.string(), name, play, apple, "2024-01-01T00:00:00Z"});
    return folder.string();
  }

  void add_account(const std::string& id, AccountKind kind, const std::string& profile, const Secret& secret) {
    ASSERT_TRUE(write_credential_profile(location(), profile, profile, secret));
    auto held = state->workspace.lock();
    (*held)->accounts.push_back(Account{id, profile, kind, "2024-01-01T00:00:00Z", {}, profile, {}});
  }

  std::vector<nlohmann::json> taken_events() {
    std::lock_guard lock(*events_mutex);
    return *events;
  }
};

}  // namespace tw::test
