/*
 * One process-wide flag, created on first call and always handed out by reference.
 */
#include "app/channel_flag.h"

namespace tw {

std::atomic<bool>& channel_switched_flag() {
  static std::atomic<bool> flag{false};
  return flag;
}

}  // namespace tw
