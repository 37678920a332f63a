// Credential profiles: one JSON file per profile in the credentials folder, the key files in
// a folder of the profile's name beside it. The command-line tool reads the same folder, so
// the layout is shared with it. Errors are texts; none of them quotes a key.
#pragma once

#include "accounts/secret.h"
#include "core/guarded.h"
#include "workspace/records.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct AppState;

// Where profiles live, and the home folder that "~/" key paths are taken under.
struct CredentialsLocation {
  std::filesystem::path dir;
  std::optional<std::filesystem::path> home;
};

inline constexpr std::string_view kAppleKeyFile = "app-store-connect.p8";
// The largest key file read, whether picked for a new account or named by a profile: real
// keys are a few KiB, and a bound keeps a profile naming /dev/zero from hanging every call.
inline constexpr std::uintmax_t kMaxKeyFileBytes = 65536;
inline constexpr std::string_view kKeyFileTooLarge = "file too large for a key";
// Profiles are read under the same bound.
inline constexpr std::string_view kProfileTooLarge = "file too large for a profile";
// A key or profile path naming a FIFO, a device or a folder: refused without reading it.
inline constexpr std::string_view kNotARegularFile = "not a regular file";
inline constexpr std::string_view kPlayKeyFile = "play-service-account.json";

// 1 to 64 bytes of ASCII letters, digits, "-", "." and "_", the first a letter or digit.
bool is_profile_name(std::string_view name);

// Whether a key value holds the key itself (a PEM private key or JSON) rather than a path.
bool is_inline_key_value(std::string_view value);
std::filesystem::path resolve_key_path(const CredentialsLocation& location, std::string_view value);
// A key file's whole text: a regular file of at most kMaxKeyFileBytes of UTF-8. Errors: the
// system's text, kNotARegularFile, kKeyFileTooLarge, or "stream did not contain valid UTF-8".
std::expected<std::string, std::string> read_key_file(const std::filesystem::path& file);
// The key text, inline or read from its file with `read_key_file`; "key file: {why}".
std::expected<std::string, std::string> read_key_value(const CredentialsLocation& location,
                                                       std::string_view value);

// The profile object; its file is read like a key file (a regular file under the same bound).
std::expected<nlohmann::json, std::string> read_profile_json(const CredentialsLocation& location,
                                                             std::string_view name);
// A string member that is not empty after trimming: its trimmed text.
std::optional<std::string> profile_string_value(const nlohmann::json& object, std::string_view key);
std::expected<Secret, std::string> read_profile_secret(const CredentialsLocation& location, std::string_view name,
                                                       AccountKind kind);

// Valid profile names of the folder, sorted by bytes; an unreadable folder has none.
std::vector<std::string> list_profiles(const std::filesystem::path& dir);
// The kinds a profile holds, apple first; an unreadable profile holds none.
std::vector<AccountKind> profile_key_kinds(const CredentialsLocation& location, std::string_view name);

std::optional<std::string> service_account_email(std::string_view json_text);
std::string profile_slug(std::string_view label);
std::string choose_profile_name(const CredentialsLocation& location, std::string_view label, const Secret& secret);

std::expected<void, std::string> write_credential_profile(const CredentialsLocation& location, std::string_view name,
                                                          std::string_view label, const Secret& secret);

// Undoes write_credential_profile when the account it is for cannot be saved. Made before the
// write, it keeps every file the write may replace reachable under a second name (a hard link:
// the same bytes and mode, nothing copied into memory); `keep` drops those names once the add
// is saved, and anything else puts the files and folders back as they were.
class ProfileWriteUndo {
 public:
  static std::expected<ProfileWriteUndo, std::string> before(const CredentialsLocation& location,
                                                             std::string_view name);
  ProfileWriteUndo(ProfileWriteUndo&& other) noexcept;
  ProfileWriteUndo& operator=(ProfileWriteUndo&&) = delete;
  ~ProfileWriteUndo();
  void keep();

 private:
  struct File {
    std::filesystem::path target;
    std::optional<std::filesystem::path> aside;  // none: there was no file
  };
  ProfileWriteUndo() = default;
  void put_back();
  std::vector<File> files_;
  std::vector<std::filesystem::path> made_folders_;  // outermost first
  bool armed_ = true;
};

// The key of a workspace account: the lock is held only while the account is found.
std::expected<Secret, std::string> read_account_secret(Guarded<Workspace>& workspace,
                                                       const CredentialsLocation& location,
                                                       std::string_view account_id);
std::expected<Secret, std::string> read_account_secret(AppState& state, std::string_view account_id);

CredentialsLocation credentials_location(const AppState& state);

// The profile's PLAY_DEVELOPER_ID, trimmed, when it is 1 to 25 ASCII digits; none otherwise,
// also when the profile cannot be read.
std::optional<std::string> read_play_developer_id(const CredentialsLocation& location, std::string_view name);

// Adds the key's texts (never paths) to a credentials object, replacing members of the same name.
void add_secret_env(const Secret& secret, nlohmann::json& credentials);

// Wipes the key texts of a credentials object once it has been sent.
void cleanse_credentials(nlohmann::json& credentials);

}  // namespace tw
