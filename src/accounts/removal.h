// Retiring an account's key: its key file and, when nothing else is left in it, its whole
// profile move into a dated folder under the credentials folder's ".removed". Nothing is ever
// deleted; a removal that fails half-way puts the key file back.
#pragma once

#include "workspace/records.h"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tw {

struct CredentialsLocation;

// "<credentials>/.removed/<profile>-<stamp>".
std::filesystem::path removed_keys_folder(const std::filesystem::path& credentials_dir, std::string_view profile,
                                          std::string_view stamp);

// Whether `inner` is `outer` or lies below it, decided on canonical paths component by component.
bool lies_inside_folder(const std::filesystem::path& inner, const std::filesystem::path& outer);

// Removes the kind's entries from the profile and retires its key file. On failure the
// profile and the key file are as they were (the removed-keys folder may stay).
std::expected<void, std::string> remove_profile_keys(const CredentialsLocation& location, std::string_view profile,
                                                     AccountKind kind, std::string_view stamp);

}  // namespace tw
