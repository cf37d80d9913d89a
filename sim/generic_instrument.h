#pragma once

#include "sim/sim_instrument.h"

namespace sim {

// An instrument the program has no use for: it answers "*idn?" and the common commands only.
// The bench also uses it for power meters and generators until their measurements are needed.
class GenericInstrument : public SimInstrument {
public:
    using SimInstrument::SimInstrument;

protected:
    bool dispatch(const Command&) override { return false; }
};

}  // namespace sim
