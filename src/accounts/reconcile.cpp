#include "accounts/reconcile.h"

namespace tw {

std::expected<void, std::string> reconcile_workspace(AppState&) { return {}; }

}  // namespace tw
