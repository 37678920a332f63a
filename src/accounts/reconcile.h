// Bringing the workspace in line with the machine (credential profiles, the registry file,
// keys left in the old credential store) before accounts are listed.
#pragma once

#include <expected>
#include <string>

namespace tw {

struct AppState;

// Takes the workspace lock itself: the caller must not hold it. Fails with a text the
// caller passes on. For now it changes nothing: the profile and registry sync is still to
// be built, and listing works from the workspace alone until then.
std::expected<void, std::string> reconcile_workspace(AppState& state);

}  // namespace tw
