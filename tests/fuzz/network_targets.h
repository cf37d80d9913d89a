#pragma once

#include "fuzz_targets.h"

#include <vector>

namespace fuzzing {

// The readers of what arrives over the network: what t530-sim's servers read from a client (a
// Prologix adapter's input, a VXI-11 record, a raw SCPI stream) and what our backends read from a
// peer (an adapter's replies, a VXI-11 reply, a raw socket's replies). Each input is one connection's bytes, carried over
// the loopback or a socket pair to the real server or client code.
std::vector<FuzzTarget> NetworkFuzzTargets();

}  // namespace fuzzing
