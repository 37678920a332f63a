// The status of every app at once. The quick read asks the sidecar once about all app
// folders from what it sees locally; the live read asks about each app folder and store-only
// app separately, a few at a time, reports progress after each, and keeps every app's answer
// and the joined answer in the reads cache.
#pragma once

#include "commands/error.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace tw {

struct AppState;

inline constexpr std::size_t kMaxPortfolioStores = 300;

struct PortfolioRequest {
  bool live = false;
  std::vector<std::string> stores;
  std::optional<std::string> job;
};

// 0 reads one at a time, above 8 reads eight.
unsigned portfolio_parallelism(unsigned setting);

// Everything after the caller guard.
std::expected<nlohmann::json, CommandError> portfolio_status(AppState& state, const PortfolioRequest& request);

}  // namespace tw
