#include "accounts/profiles.h"

#include "accounts/private_files.h"
#include "app/state.h"
#include "core/pretty_json.h"
#include "core/str_cat.h"
#include "core/text.h"
#include "core/unique_fd.h"
#include "core/utf8.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace tw {

namespace {

using nlohmann::json;

constexpr std::string_view kPemBegin = "-----BEGIN PRIVATE KEY-----";

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The text of a regular file, read up to kMaxKeyFileBytes (one more byte tells a larger file),
// checked as UTF-8; or the system's error text, kNotARegularFile, or `too_large`.
std::expected<std::string, std::string> read_utf8_file(const std::filesystem::path& file,
                                                       std::string_view too_large) {
  // A FIFO or device named as a key would block the read (or never end): refuse it before
  // opening, and open without blocking so that one swapped in meanwhile is caught by fstat.
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::unexpected(std::string(std::strerror(errno)));
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::string(kNotARegularFile));
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return std::unexpected(std::string(std::strerror(errno)));
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(std::string(std::strerror(errno)));
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::string(kNotARegularFile));
  std::string text;
  char buffer[16384];
  struct Wipe {
    char* bytes;
    std::size_t size;
    ~Wipe() { OPENSSL_cleanse(bytes, size); }
  } wipe{buffer, sizeof buffer};
  while (text.size() <= kMaxKeyFileBytes) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      cleanse_text(text);
      return std::unexpected(std::string(std::strerror(error)));
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  if (text.size() > kMaxKeyFileBytes) {
    cleanse_text(text);
    return std::unexpected(std::string(too_large));
  }
  if (!is_valid_utf8(text)) {
    cleanse_text(text);
    return std::unexpected(std::string("stream did not contain valid UTF-8"));
  }
  return text;
}

void cleanse_strings(json& value) {
  if (value.is_string()) {
    cleanse_text(value.get_ref<std::string&>());
  } else if (value.is_object() || value.is_array()) {
    for (auto& member : value) cleanse_strings(member);
  }
}

bool file_exists(const std::filesystem::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0;
}

std::filesystem::path profile_file(const CredentialsLocation& location, std::string_view name) {
  return location.dir / (std::string(name) + ".json");
}

bool holds_kind(const CredentialsLocation& location, std::string_view name, AccountKind kind) {
  const auto kinds = profile_key_kinds(location, name);
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

bool same_key(const Secret& given, const Secret& read) {
  if (given.kind != read.kind) return false;
  if (given.kind == AccountKind::play) return given.service_account == read.service_account;
  if (given.p8.empty()) return given.key_id == read.key_id;
  return given.key_id == read.key_id && given.issuer_id == read.issuer_id && given.p8 == read.p8;
}

std::string not_a_name(std::string_view name) { return str_cat("profile ", name, ": not a profile name"); }

}  // namespace

bool is_profile_name(std::string_view name) {
  if (name.empty() || name.size() > 64 || !is_ascii_alnum(name.front())) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return is_ascii_alnum(c) || c == '-' || c == '.' || c == '_'; });
}

bool is_inline_key_value(std::string_view value) {
  if (value.find(kPemBegin) != std::string_view::npos) return true;
  const std::string_view trimmed = trim_white_space(value);
  return !trimmed.empty() && trimmed.front() == '{';
}

std::filesystem::path resolve_key_path(const CredentialsLocation& location, std::string_view value) {
  if (value.size() > 1 && value.starts_with("~/") && location.home) return *location.home / value.substr(2);
  if (value.starts_with("/")) return std::filesystem::path(value);
  return location.dir / value;
}

std::expected<std::string, std::string> read_key_file(const std::filesystem::path& file) {
  return read_utf8_file(file, kKeyFileTooLarge);
}

std::expected<std::string, std::string> read_key_value(const CredentialsLocation& location,
                                                       std::string_view value) {
  if (is_inline_key_value(value)) return std::string(value);
  auto text = read_key_file(resolve_key_path(location, value));
  if (!text) return std::unexpected("key file: " + text.error());
  return std::move(*text);
}

std::expected<json, std::string> read_profile_json(const CredentialsLocation& location, std::string_view name) {
  if (!is_profile_name(name)) return std::unexpected(not_a_name(name));
  auto text = read_utf8_file(profile_file(location, name), kProfileTooLarge);
  if (!text) return std::unexpected(str_cat("profile ", name, ": ", text.error()));
  auto parsed = parse_json_keeping_numbers(*text);
  cleanse_text(*text);
  if (!parsed || !parsed->is_object()) {
    if (parsed) cleanse_strings(*parsed);
    return std::unexpected(str_cat("profile ", name, ": not a JSON object"));
  }
  return std::move(*parsed);
}

std::optional<std::string> profile_string_value(const json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  const std::string_view trimmed = trim_white_space(it->get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::expected<Secret, std::string> read_profile_secret(const CredentialsLocation& location, std::string_view name,
                                                       AccountKind kind) {
  auto object = read_profile_json(location, name);
  if (!object) return std::unexpected(object.error());
  struct Wipe {
    json& value;
    ~Wipe() { cleanse_strings(value); }
  } wipe{*object};

  if (kind == AccountKind::apple) {
    auto key_id = profile_string_value(*object, "ASC_KEY_ID");
    if (!key_id) return std::unexpected(str_cat("profile ", name, ": no ASC_KEY_ID"));
    auto issuer_id = profile_string_value(*object, "ASC_ISSUER_ID");
    if (!issuer_id) return std::unexpected(str_cat("profile ", name, ": no ASC_ISSUER_ID"));
    std::string p8;
    if (auto value = profile_string_value(*object, "ASC_P8")) {
      auto text = read_key_value(location, *value);
      cleanse_text(*value);
      if (!text) return std::unexpected(text.error());
      p8 = std::move(*text);
    }
    return Secret::apple(std::move(*key_id), std::move(*issuer_id), std::move(p8));
  }
  auto value = profile_string_value(*object, "PLAY_SERVICE_ACCOUNT");
  if (!value) return std::unexpected(str_cat("profile ", name, ": no PLAY_SERVICE_ACCOUNT"));
  auto text = read_key_value(location, *value);
  cleanse_text(*value);
  if (!text) return std::unexpected(text.error());
  return Secret::play(std::move(*text));
}

std::vector<std::string> list_profiles(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) return names;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string entry = it->path().filename().string();
    if (entry.size() < 5 || !entry.ends_with(".json") || !is_valid_utf8(entry)) continue;
    std::string stem = entry.substr(0, entry.size() - 5);
    if (is_profile_name(stem)) names.push_back(std::move(stem));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<AccountKind> profile_key_kinds(const CredentialsLocation& location, std::string_view name) {
  std::vector<AccountKind> kinds;
  auto object = read_profile_json(location, name);
  if (!object) return kinds;
  if (profile_string_value(*object, "ASC_KEY_ID") && profile_string_value(*object, "ASC_ISSUER_ID"))
    kinds.push_back(AccountKind::apple);
  if (profile_string_value(*object, "PLAY_SERVICE_ACCOUNT")) kinds.push_back(AccountKind::play);
  cleanse_strings(*object);
  return kinds;
}

std::optional<std::string> service_account_email(std::string_view json_text) {
  json parsed = json::parse(json_text, nullptr, false);
  std::optional<std::string> email;
  if (parsed.is_object()) {
    auto it = parsed.find("client_email");
    if (it != parsed.end() && it->is_string()) email = it->get<std::string>();
  }
  cleanse_strings(parsed);
  return email;
}

std::string profile_slug(std::string_view label) {
  gchar* lowered = g_utf8_strdown(std::string(label).c_str(), -1);
  const std::string text = lowered ? lowered : "";
  g_free(lowered);
  std::string slug;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = utf8_sequence_length(text, at);
    if (length == 0) length = 1;
    const char c = text[at];
    if (length == 1 && (is_ascii_alnum(c) || c == '_' || c == '.')) {
      slug.push_back(c);
    } else if (slug.empty() || slug.back() != '-') {
      slug.push_back('-');
    }
    at += length;
  }
  const auto edge = [](char c) { return c == '-' || c == '.'; };
  std::size_t begin = 0;
  std::size_t end = slug.size();
  while (begin < end && edge(slug[begin])) ++begin;
  while (end > begin && edge(slug[end - 1])) --end;
  slug = slug.substr(begin, std::min<std::size_t>(end - begin, 56));
  if (slug.empty() || !is_profile_name(slug)) return "account";
  return slug;
}

std::string choose_profile_name(const CredentialsLocation& location, std::string_view label, const Secret& secret) {
  std::optional<std::string> new_email;
  if (secret.kind == AccountKind::play) new_email = service_account_email(secret.service_account);
  for (const std::string& name : list_profiles(location.dir)) {
    if (secret.kind == AccountKind::apple) {
      auto object = read_profile_json(location, name);
      if (!object) continue;
      auto key_id = profile_string_value(*object, "ASC_KEY_ID");
      cleanse_strings(*object);
      if (key_id && *key_id == secret.key_id) return name;
    } else {
      if (!new_email) continue;
      auto held = read_profile_secret(location, name, AccountKind::play);
      if (!held) continue;
      if (service_account_email(held->service_account) == new_email) return name;
    }
  }
  const std::string slug = profile_slug(label);
  const auto free_for_kind = [&](const std::string& name) {
    return !file_exists(profile_file(location, name)) || !holds_kind(location, name, secret.kind);
  };
  if (free_for_kind(slug)) return slug;
  const std::string base = str_cat(slug, "-", kind_word(secret.kind));
  if (free_for_kind(base)) return base;
  for (int counter = 2;; ++counter) {
    std::string candidate = str_cat(base, "-", counter);
    if (free_for_kind(candidate)) return candidate;
  }
}

std::expected<void, std::string> write_credential_profile(const CredentialsLocation& location, std::string_view name,
                                                          std::string_view label, const Secret& secret) {
  if (!is_profile_name(name)) return std::unexpected(not_a_name(name));
  if (auto made = create_private_dir(location.dir); !made) return made;

  json object = json::object();
  if (file_exists(profile_file(location, name))) {
    auto read = read_profile_json(location, name);
    if (!read) return std::unexpected(read.error());
    object = std::move(*read);
  }
  struct Wipe {
    json& value;
    ~Wipe() { cleanse_strings(value); }
  } wipe{object};

  const std::filesystem::path key_folder = location.dir / std::string(name);
  if (auto made = create_private_dir(key_folder); !made) return made;

  const std::string folder_name(name);
  if (secret.kind == AccountKind::play) {
    if (auto written = write_file_atomic(key_folder / kPlayKeyFile, secret.service_account); !written) return written;
    object["PLAY_SERVICE_ACCOUNT"] = str_cat(folder_name, "/", kPlayKeyFile);
  } else {
    if (!secret.p8.empty()) {
      if (auto written = write_file_atomic(key_folder / kAppleKeyFile, secret.p8); !written) return written;
      object["ASC_P8"] = str_cat(folder_name, "/", kAppleKeyFile);
    }
    object["ASC_KEY_ID"] = secret.key_id;
    object["ASC_ISSUER_ID"] = secret.issuer_id;
  }
  const std::string_view trimmed_label = trim_white_space(label);
  if (!object.contains("label") && !trimmed_label.empty()) object["label"] = std::string(trimmed_label);

  std::string text = write_json_pretty(object) + "\n";
  auto written = write_file_atomic(profile_file(location, name), text);
  cleanse_text(text);
  if (!written) return written;

  auto back = read_profile_secret(location, name, secret.kind);
  if (!back) return std::unexpected(back.error());
  if (!same_key(secret, *back)) return std::unexpected(str_cat("profile ", name, ": the key did not read back the same"));
  return {};
}

std::expected<ProfileWriteUndo, std::string> ProfileWriteUndo::before(const CredentialsLocation& location,
                                                                       std::string_view name) {
  if (!is_profile_name(name)) return std::unexpected(not_a_name(name));
  ProfileWriteUndo undo;
  const std::filesystem::path key_folder = location.dir / std::string(name);
  undo.made_folders_ = missing_folders(key_folder);
  const auto fail = [&](const std::filesystem::path& target) -> std::expected<ProfileWriteUndo, std::string> {
    const int code = errno;
    std::string error = str_cat(lossy_utf8(target.string()), ": ", std::strerror(code));
    undo.keep();  // nothing was written yet: only the second names go
    return std::unexpected(std::move(error));
  };
  for (const std::filesystem::path& target :
       {profile_file(location, name), key_folder / kPlayKeyFile, key_folder / kAppleKeyFile}) {
    File file{target, std::nullopt};
    struct stat info {};
    if (::lstat(target.c_str(), &info) == 0) {
      std::filesystem::path aside = target;
      aside += ".before-add";
      (void)::unlink(aside.c_str());  // left by an earlier run that was killed
      if (::link(target.c_str(), aside.c_str()) != 0) return fail(target);
      file.aside = std::move(aside);
    } else if (errno != ENOENT) {
      return fail(target);
    }
    undo.files_.push_back(std::move(file));
  }
  return undo;
}

ProfileWriteUndo::ProfileWriteUndo(ProfileWriteUndo&& other) noexcept
    : files_(std::move(other.files_)), made_folders_(std::move(other.made_folders_)), armed_(other.armed_) {
  other.armed_ = false;
}

ProfileWriteUndo::~ProfileWriteUndo() {
  if (armed_) put_back();
}

void ProfileWriteUndo::keep() {
  if (!armed_) return;
  armed_ = false;
  for (const File& file : files_)
    if (file.aside) (void)::unlink(file.aside->c_str());
}

void ProfileWriteUndo::put_back() {
  for (const File& file : files_) {
    // A write that failed half-way leaves its temporary file: it may hold part of a key.
    (void)::unlink(atomic_temp_path(file.target).c_str());
    if (file.aside) {
      // A file the add did not replace is still the aside's own inode: rename then does
      // nothing, and the second name goes here.
      if (::rename(file.aside->c_str(), file.target.c_str()) == 0) (void)::unlink(file.aside->c_str());
    } else {
      (void)::unlink(file.target.c_str());
    }
  }
  std::error_code ignored;
  for (auto it = made_folders_.rbegin(); it != made_folders_.rend(); ++it)
    std::filesystem::remove(*it, ignored);  // only when empty
}

std::expected<Secret, std::string> read_account_secret(Guarded<Workspace>& workspace,
                                                       const CredentialsLocation& location,
                                                       std::string_view account_id) {
  std::string profile;
  AccountKind kind{};
  {
    auto held = workspace.lock();
    if (!held) return std::unexpected(std::string("state poisoned"));
    const auto& accounts = (*held)->accounts;
    auto it = std::find_if(accounts.begin(), accounts.end(), [&](const Account& a) { return a.id == account_id; });
    if (it == accounts.end()) return std::unexpected(std::string("unknown account"));
    if (!it->profile)
      return std::unexpected(std::string(
          "the account's key has not moved from the keychain yet: restart tidewarden, or add the key again"));
    profile = *it->profile;
    kind = it->kind;
  }
  return read_profile_secret(location, profile, kind);
}

CredentialsLocation credentials_location(const AppState& state) { return {state.credentials_dir, state.home}; }

std::expected<Secret, std::string> read_account_secret(AppState& state, std::string_view account_id) {
  return read_account_secret(state.workspace, credentials_location(state), account_id);
}

std::optional<std::string> read_play_developer_id(const CredentialsLocation& location, std::string_view name) {
  auto object = read_profile_json(location, name);
  if (!object) return std::nullopt;
  auto id = profile_string_value(*object, "PLAY_DEVELOPER_ID");
  cleanse_strings(*object);
  if (!id || id->size() > 25 || !std::all_of(id->begin(), id->end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return id;
}

void add_secret_env(const Secret& secret, json& credentials) {
  if (!credentials.is_object()) credentials = json::object();
  if (secret.kind == AccountKind::play) {
    credentials["PLAY_SERVICE_ACCOUNT"] = secret.service_account;
    return;
  }
  credentials["ASC_KEY_ID"] = secret.key_id;
  credentials["ASC_ISSUER_ID"] = secret.issuer_id;
  if (!secret.p8.empty()) credentials["ASC_P8"] = secret.p8;
}

void cleanse_credentials(json& credentials) { cleanse_strings(credentials); }

}  // namespace tw
