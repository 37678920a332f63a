#include "accounts/removal.h"

#include "accounts/private_files.h"
#include "accounts/profiles.h"
#include "accounts/reveal.h"
#include "core/pretty_json.h"
#include "core/utf8.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace tw {

namespace {

std::string reason(int error) { return std::generic_category().message(error); }

}  // namespace

std::filesystem::path removed_keys_folder(const std::filesystem::path& credentials_dir, std::string_view profile,
                                          std::string_view stamp) {
  return credentials_dir / ".removed" / (std::string(profile) + "-" + std::string(stamp));
}

bool lies_inside_folder(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  std::error_code ec;
  const auto a = std::filesystem::canonical(inner, ec);
  if (ec) return false;
  const auto b = std::filesystem::canonical(outer, ec);
  if (ec) return false;
  return lies_within(a, b);
}

std::expected<void, std::string> remove_profile_keys(const CredentialsLocation& location, std::string_view profile,
                                                     AccountKind kind, std::string_view stamp) {
  auto object = read_profile_json(location, profile);
  if (!object) return std::unexpected(object.error());
  const std::filesystem::path folder = removed_keys_folder(location.dir, profile, stamp);
  if (auto made = create_private_dir(folder); !made) return std::unexpected(made.error());

  // The key file moves only when it really lies in the credentials folder: a link out of it,
  // or a key the user keeps elsewhere, stays where it is.
  std::optional<std::pair<std::filesystem::path, std::filesystem::path>> moved;  // from, to
  const char* key_entry = kind == AccountKind::apple ? "ASC_P8" : "PLAY_SERVICE_ACCOUNT";
  if (auto value = profile_string_value(*object, key_entry); value && !is_inline_key_value(*value)) {
    const std::filesystem::path path = resolve_key_path(location, *value);
    std::error_code ec;
    if (lies_inside_folder(path, location.dir) && std::filesystem::is_regular_file(path, ec)) {
      const std::filesystem::path real = std::filesystem::canonical(path, ec);
      const std::filesystem::path to = folder / real.filename();
      if (std::rename(real.c_str(), to.c_str()) != 0)
        return std::unexpected(lossy_utf8(path.string()) + ": " + reason(errno));
      moved.emplace(real, to);
    }
  }
  // Whatever fails from here puts the key file back, so the profile never names a file that is gone.
  // An emptied folder goes too, so a failed removal leaves no trace in ".removed".
  auto put_back = [&](std::string error) -> std::expected<void, std::string> {
    if (moved && std::rename(moved->second.c_str(), moved->first.c_str()) != 0)
      error += "; the key file stays in " + lossy_utf8(folder.string());
    std::error_code ignored;
    std::filesystem::remove(folder, ignored);  // only when empty
    return std::unexpected(std::move(error));
  };

  if (kind == AccountKind::apple) {
    for (const char* key : {"ASC_KEY_ID", "ASC_ISSUER_ID", "ASC_P8", "ASC_VENDOR_NUMBER"}) object->erase(key);
  } else {
    object->erase("PLAY_SERVICE_ACCOUNT");
  }
  const std::filesystem::path file = location.dir / (std::string(profile) + ".json");
  if (object->contains("ASC_KEY_ID") || object->contains("PLAY_SERVICE_ACCOUNT")) {
    if (auto written = write_file_atomic(file, write_json_pretty(*object) + "\n"); !written)
      return put_back(written.error());
    return {};
  }
  const std::filesystem::path to = folder / file.filename();
  if (std::rename(file.c_str(), to.c_str()) != 0) return put_back(reason(errno));
  std::error_code ignored;
  std::filesystem::remove(location.dir / std::string(profile), ignored);  // only when empty
  return {};
}

}  // namespace tw
