/*
 * Moves the demo world on once per process: with the phase-change control on, the first call sets
 * a static flag and changes the harbor game so the next portfolio read sees an approved iOS
 * release and a new one-star review.
 */
#include "phase_change.h"

#include <atomic>

namespace standin {

void after_live_portfolio(Session& session) {
  static std::atomic<bool> done{false};
  // exchange returns the old value, so only one caller across threads ever passes, even when the
  // game turns out missing.
  if (!session.faults.phase_change || done.exchange(true)) return;
  const auto harbor = session.world.find("com.tidewarden.demo.harborlights", "", "");
  if (!harbor) return;
  session.world.change(*harbor, [](Game& g) {
    // The App Store version in review passes review...
    for (auto& r : g.releases) {
      if (r.store == "ios" && r.phase == "review") {
        r.phase = "approved";
        r.state = "PENDING_DEVELOPER_RELEASE";
      }
    }
    // ...and a one-star review arrives.
    Review low;
    low.store = "apple";
    low.id = "hl-a-phase-change";
    low.rating = 1;
    low.title = "Stuck on the lighthouse";
    low.body = "Level 40 will not load since the update.";
    low.where = "USA";
    low.app_version = "2.4.0";
    g.reviews.insert(g.reviews.begin(), low);
  });
}

}  // namespace standin
