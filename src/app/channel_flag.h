// Set when `settings_set` stores another update channel than the saved one; the automatic
// update task takes it with exchange(false) and then checks the new channel at once.
#pragma once

#include <atomic>

namespace tw {

std::atomic<bool>& channel_switched_flag();

}  // namespace tw
