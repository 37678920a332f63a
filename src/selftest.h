// The self-test: starts the command-line tool once, waits for its handshake and prints
// one JSON report line.
#pragma once

namespace tw {

// 0 when the tool answered its handshake, 1 otherwise.
int run_self_test();

}  // namespace tw
