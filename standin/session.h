// State shared by every request of one process: the handshake, the token ledger and the
// demo world that the store methods read and change.
#pragma once

#include <atomic>

#include "demo_world.h"
#include "faults.h"
#include "token.h"

namespace standin {

class Session {
 public:
  explicit Session(Faults faults) : faults(faults) {}

  const Faults faults;
  std::atomic<bool> greeted{false};
  TokenLedger tokens;
  DemoWorld world;

  // App Store Connect allows 3600 requests an hour per key; each store read spends some.
  int spend_apple_quota(int requests) {
    const int left = apple_remaining_.fetch_sub(requests) - requests;
    return left < 3000 ? 3000 : left;
  }

 private:
  std::atomic<int> apple_remaining_{3600};
};

}  // namespace standin
