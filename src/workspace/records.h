// The saved workspace: the user's app folders, store accounts, studios, overrides, settings and
// pinned menu panels, kept in memory behind one lock and on disk as `state.json`.
//
// Every command follows one pattern: lock_workspace to read, change_workspace to change and
// save. The file is read only once, at start (workspace/load.h).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "commands/error.h"
#include "core/guarded.h"

namespace tw {

inline constexpr const char* kStateFileName = "state.json";
inline constexpr std::uint32_t kCurrentStateFormat = 2;

// One app folder.
struct Project {
  std::string id;
  std::string path;  // exactly as the folder picker gave it
  std::string name;
  std::optional<std::string> play_account;
  std::optional<std::string> apple_account;
  std::string added;  // UTC time stamp
  bool operator==(const Project&) const = default;
};

enum class AccountKind { play, apple };

// One store account.
struct Account {
  std::string id;
  std::string label;
  AccountKind kind = AccountKind::play;
  std::string created;
  std::optional<std::string> studio;
  std::optional<std::string> profile;  // none: the key is still in the legacy credential store
  std::optional<std::string> developer_id;
  bool operator==(const Account&) const = default;
};

struct Studio {
  std::string id;
  std::string name;
  std::string color;
  std::optional<std::string> logo;  // a data URL
  std::string created;
  bool operator==(const Studio&) const = default;
};

// One pinned tray menu panel.
struct PinRecord {
  std::vector<std::string> path;
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PinRecord&) const = default;
};

struct RefreshSettings {
  std::uint32_t auto_minutes = 0;
  bool on_launch = false;
  std::uint8_t parallel = 4;
  bool icons = true;
  bool auto_read = true;
  std::uint32_t every_minutes = 15;
  bool operator==(const RefreshSettings&) const = default;
};

struct CacheSettings {
  std::uint32_t keep_days = 30;
  bool operator==(const CacheSettings&) const = default;
};

struct QuietHours {
  bool enabled = false;
  std::string from = "23:00";
  std::string to = "08:00";
  bool operator==(const QuietHours&) const = default;
};

struct NotifySettings {
  bool review_state = true;
  bool rejected = true;
  bool approved = true;
  bool live = true;
  bool low_reviews = true;
  bool crash = true;
  QuietHours quiet_hours;
  bool operator==(const NotifySettings&) const = default;
};

struct Settings {
  RefreshSettings refresh;
  CacheSettings cache;
  NotifySettings notify;
  std::string channel = "stable";
  bool operator==(const Settings&) const = default;
};

Settings default_settings();
QuietHours default_quiet_hours();

// Two store apps (StoreAppKey texts) that are, or are not, one game.
struct Pair {
  std::string ios;
  std::string android;
  bool operator==(const Pair&) const = default;
};

// A store app that belongs to an app folder.
struct Link {
  std::string key;
  std::string project;
  bool operator==(const Link&) const = default;
};

// An app ("project:<id>" or a StoreAppKey) that belongs to a studio.
struct AppStudio {
  std::string key;
  std::string studio;
  bool operator==(const AppStudio&) const = default;
};

struct Overrides {
  std::vector<Pair> pairs;
  std::vector<Pair> unpairs;
  std::vector<Link> links;
  std::vector<AppStudio> app_studio;
  std::vector<std::string> ignored;
  bool operator==(const Overrides&) const = default;
};

// A state.json found at start that this program could not keep a copy of although saving would
// lose data (it could not be read, or holds a newer program's members). Saving never replaces
// that file; once it is gone from state.json (moved aside by a reset) saving goes ahead again.
struct KeptStateFile {
  bool identified = false;  // false: whatever sits at state.json is kept
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const KeptStateFile&) const = default;
};

struct Workspace {
  std::uint32_t version = kCurrentStateFormat;  // 2, or the newer format the file was found in
  std::vector<Project> projects;
  std::vector<Account> accounts;
  std::vector<Studio> studios;
  Overrides overrides;
  Settings settings;
  std::vector<PinRecord> menu_pins;
  // Not part of the file. A reset that builds a fresh workspace should carry it over.
  std::optional<KeptStateFile> keep_state_file;
  bool operator==(const Workspace&) const = default;
};

Workspace default_workspace();

// Writes the whole workspace to `state.json` in the data folder: a temporary file beside it,
// flushed to disk, renamed over the old file, the folder flushed. On failure answers the
// system's error text; the old file is then left as it was. Commands save through
// change_workspace (below), which holds the workspace lock.
std::expected<void, std::string> save_workspace(const std::filesystem::path& data_dir,
                                                const Workspace& workspace);

// Exclusive access to the workspace, or "state poisoned" once a holder failed while holding it.
std::expected<Guarded<Workspace>::Lock, CommandError> lock_workspace(Guarded<Workspace>& workspace);

// What a change of change_workspace answers: done, or why not (nothing is saved then).
using ChangeOutcome = std::expected<void, CommandError>;

namespace detail {
template <class Error>
Error workspace_failure(std::string text) {
  if constexpr (std::is_same_v<Error, CommandError>) return error_from_message(text);
  else return text;
}
}  // namespace detail

// The one way to change the workspace: under the lock, `change` edits a copy (answering an
// error leaves without saving), the copy is saved, and only a saved copy replaces the
// workspace. So a change whose save failed is gone from memory too, and the next save of
// anything else never writes it: the screen, memory and state.json agree. Answers the lock,
// still held, over the saved workspace, or the change's error, the save's text or "state
// poisoned" as the change's error type (CommandError or a text).
template <class Change>
auto change_workspace(Guarded<Workspace>& workspace, const std::filesystem::path& data_dir, Change&& change)
    -> std::expected<Guarded<Workspace>::Lock, typename std::invoke_result_t<Change&, Workspace&>::error_type> {
  using Error = typename std::invoke_result_t<Change&, Workspace&>::error_type;
  auto held = workspace.lock();
  if (!held) return std::unexpected(detail::workspace_failure<Error>("state poisoned"));
  Workspace draft = **held;
  if (auto changed = change(draft); !changed) return std::unexpected(std::move(changed.error()));
  if (auto saved = save_workspace(data_dir, draft); !saved)
    return std::unexpected(detail::workspace_failure<Error>(std::move(saved.error())));
  **held = std::move(draft);
  return std::move(*held);
}

}  // namespace tw
