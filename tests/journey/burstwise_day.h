#pragma once

#include "burstwise_on_bench.h"
#include "engineer.h"
#include "screen.h"

namespace journey {

// Burstwise as an engineer goes through it: the setup wizard's three steps as delivered, the whole
// run, its verdict read, then E&xit.
void ScriptTheVerification(Engineer& engineer, BurstwiseOnBench& burstwise);

// The controls of Burstwise that ask it to end: E&xit and the close box of its test window, and
// Cancel and the close box of its wizard.
bool EndsBurstwise(const Control& control);

}  // namespace journey
