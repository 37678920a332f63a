// The shape every change takes: a dry run (params.dryRun true) describes and changes
// nothing; anything else must carry a confirm token made for exactly these params, which
// is checked, and used up, before the change runs.
#pragma once

#include <functional>

#include "call.h"
#include "envelope.h"

namespace standin {

// `run(apply, log)` builds the answer; with apply false it must not change anything.
Outcome confirmed_write(Call& call, const std::function<json(bool apply, Log& log)>& run);

}  // namespace standin
