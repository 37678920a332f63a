// The "phase-change" test control: the world moves on once between two live portfolio reads.
#pragma once

#include "session.h"

namespace standin {

// Called after every live portfolio read; acts once, after the first, when the control is on.
void after_live_portfolio(Session& session);

}  // namespace standin
