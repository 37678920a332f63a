/*
 * Moves an account's key out of its credential profile into a removed-keys folder, and can undo
 * the move. remove_profile_keys makes that folder, moves a key file that lies inside the
 * credentials folder, then either rewrites the profile without the kind's entries or, when no key
 * entry of either kind is left, moves the whole profile and removes its emptied key folder. Each
 * step is recorded in a RetiredKeys. put_back_profile_keys reverses those steps, both for a
 * failure inside the removal and for a caller whose later step failed.
 */
#include "accounts/removal.h"

#include "accounts/private_files.h"
#include "accounts/profiles.h"
#include "accounts/reveal.h"
#include "accounts/secret.h"
#include "core/pretty_json.h"
#include "core/utf8.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

namespace tw {

namespace {

std::string reason(int error) { return std::generic_category().message(error); }

// The path's current permissions, or fallback when status fails, such as for a path that is not
// there.
std::filesystem::perms mode_of(const std::filesystem::path& path, std::filesystem::perms fallback) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  return ec ? fallback : status.permissions();
}

// A profile's bytes as they are on disk (it was just read as a regular file).
std::string read_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::filesystem::path removed_keys_folder(const std::filesystem::path& credentials_dir, std::string_view profile,
                                          std::string_view stamp) {
  // For example, profile "work" with stamp "s1" gives <credentials>/.removed/work-s1.
  return credentials_dir / ".removed" / (std::string(profile) + "-" + std::string(stamp));
}

// Both paths are resolved through links first, so a link that leads out of the folder counts as
// outside. A path that cannot be resolved is never inside.
bool lies_inside_folder(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  std::error_code ec;
  const auto a = std::filesystem::canonical(inner, ec);
  if (ec) return false;
  const auto b = std::filesystem::canonical(outer, ec);
  if (ec) return false;
  return lies_within(a, b);
}

RetiredKeys::~RetiredKeys() {
  // The saved profile text is wiped whenever the record is destroyed, so those bytes do not
  // outlive it.
  if (profile_before) cleanse_text(*profile_before);
}

std::expected<RetiredKeys, std::string> remove_profile_keys(const CredentialsLocation& location,
                                                            std::string_view profile, AccountKind kind,
                                                            std::string_view stamp) {
  auto object = read_profile_json(location, profile);
  if (!object) return std::unexpected(object.error());
  RetiredKeys retired;
  retired.folder = removed_keys_folder(location.dir, profile, stamp);
  retired.profile_file = location.dir / (std::string(profile) + ".json");
  // Whatever fails from here puts back what moved, so the profile never names a file that is
  // gone and a failed removal leaves no trace in ".removed".
  auto fail = [&](std::string error) -> std::expected<RetiredKeys, std::string> {
    if (auto back = put_back_profile_keys(retired); !back) error += "; " + back.error();
    return std::unexpected(std::move(error));
  };
  // The list is taken before the folder is made, so put_back can remove what this call created.
  retired.made_folders = missing_folders(retired.folder);
  if (auto made = create_private_dir(retired.folder); !made) return fail(made.error());

  // The key file moves only when it really lies in the credentials folder: a link out of it,
  // or a key the user keeps elsewhere, stays where it is.
  const char* key_entry = kind == AccountKind::apple ? "ASC_P8" : "PLAY_SERVICE_ACCOUNT";
  // An inline key value is not a path, so there is no file to move; the entry itself is still
  // erased below.
  if (auto value = profile_string_value(*object, key_entry); value && !is_inline_key_value(*value)) {
    const std::filesystem::path path = resolve_key_path(location, *value);
    std::error_code ec;
    if (lies_inside_folder(path, location.dir) && std::filesystem::is_regular_file(path, ec)) {
      // The resolved path is moved, not the link, and the recorded pair lets put_back reverse
      // exactly that rename.
      const std::filesystem::path real = std::filesystem::canonical(path, ec);
      const std::filesystem::path to = retired.folder / real.filename();
      if (std::rename(real.c_str(), to.c_str()) != 0) return fail(lossy_utf8(path.string()) + ": " + reason(errno));
      retired.key_file.emplace(real, to);
    }
  }

  if (kind == AccountKind::apple) {
    for (const char* key : {"ASC_KEY_ID", "ASC_ISSUER_ID", "ASC_P8", "ASC_VENDOR_NUMBER"}) object->erase(key);
  } else {
    object->erase("PLAY_SERVICE_ACCOUNT");
  }
  const std::filesystem::path& file = retired.profile_file;
  // The profile is rewritten when the other kind's key is still in it. For example, removing the
  // apple key from a profile that also holds PLAY_SERVICE_ACCOUNT rewrites it, while a profile
  // left with neither is moved whole.
  if (object->contains("ASC_KEY_ID") || object->contains("PLAY_SERVICE_ACCOUNT")) {
    std::string before = read_bytes(file);
    const auto mode = mode_of(file, retired.profile_mode);
    if (auto written = write_file_atomic(file, write_json_pretty(*object) + "\n"); !written) {
      // The copy is wiped here, since the record never receives it.
      cleanse_text(before);
      return fail(written.error());
    }
    retired.profile_before = std::move(before);
    retired.profile_mode = mode;
    return retired;
  }
  const std::filesystem::path to = retired.folder / file.filename();
  if (std::rename(file.c_str(), to.c_str()) != 0) return fail(reason(errno));
  retired.profile_moved_to = to;
  const std::filesystem::path key_folder = location.dir / std::string(profile);
  const auto key_folder_mode = mode_of(key_folder, retired.key_folder_mode);
  std::error_code ignored;
  // The key folder is recorded only when it was actually deleted, so put_back recreates only a
  // folder that existed.
  if (std::filesystem::remove(key_folder, ignored)) {  // only when empty
    retired.key_folder = key_folder;
    retired.key_folder_mode = key_folder_mode;
  }
  return retired;
}

std::expected<void, std::string> put_back_profile_keys(const RetiredKeys& retired) {
  std::string error;
  const auto note = [&](std::string text) {
    if (error.empty()) error = std::move(text);
  };
  std::error_code ec;
  // The key file first, so that a restored profile never names a file that is not there yet.
  if (retired.key_folder) {
    std::filesystem::create_directory(*retired.key_folder, ec);
    if (!ec) std::filesystem::permissions(*retired.key_folder, retired.key_folder_mode, ec);
  }
  if (retired.key_file && std::rename(retired.key_file->second.c_str(), retired.key_file->first.c_str()) != 0)
    note(lossy_utf8(retired.key_file->first.string()) + ": " + reason(errno) + "; the key file stays in " +
         lossy_utf8(retired.folder.string()));
  if (retired.profile_moved_to &&
      std::rename(retired.profile_moved_to->c_str(), retired.profile_file.c_str()) != 0)
    note(lossy_utf8(retired.profile_file.string()) + ": " + reason(errno) + "; the profile stays in " +
         lossy_utf8(retired.folder.string()));
  // remove_profile_keys sets at most one of profile_before and profile_moved_to, so at most one of
  // these two restores runs.
  if (retired.profile_before) {
    if (auto written = write_file_atomic(retired.profile_file, *retired.profile_before); !written) {
      note(written.error());
    } else {
      std::filesystem::permissions(retired.profile_file, retired.profile_mode, ec);
    }
  }
  // Folders are removed innermost first, so each parent is empty when its turn comes. A folder
  // still holding a key file that could not be put back stays.
  for (auto it = retired.made_folders.rbegin(); it != retired.made_folders.rend(); ++it)
    std::filesystem::remove(*it, ec);  // only when empty
  if (!error.empty()) return std::unexpected(std::move(error));
  return {};
}

}  // namespace tw
