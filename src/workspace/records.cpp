#include "workspace/records.h"

namespace tw {

Settings default_settings() { return Settings{}; }

QuietHours default_quiet_hours() { return QuietHours{}; }

Workspace default_workspace() { return Workspace{}; }

std::expected<Guarded<Workspace>::Lock, CommandError> lock_workspace(Guarded<Workspace>& workspace) {
  auto held = workspace.lock();
  if (!held) return std::unexpected(error_from_message("state poisoned"));
  return std::move(*held);
}

}  // namespace tw
