// Checking the confirm token that must accompany every change that is not a dry run.
// A token is accepted once: its nonce is remembered for the life of the process.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace standin {

struct TokenRefusal {
  std::string reason;  // short code: missing, malformed, mismatch, expired, reused
  std::string text;    // what the user reads
};

class TokenLedger {
 public:
  void set_secret(const std::array<unsigned char, 32>& secret) { secret_ = secret; }

  // Checks params.confirmToken against the method and the params without dryRun,
  // confirmToken and credentials; on success the token is used up.
  std::optional<TokenRefusal> accept(std::string_view method, const nlohmann::json& params,
                                     std::int64_t now_ms);

 private:
  std::array<unsigned char, 32> secret_{};
  std::mutex mutex_;
  std::set<std::string> used_nonces_;
};

// Milliseconds since 1970 now.
std::int64_t unix_ms_now();

}  // namespace standin
