#pragma once

#include "sim/sim_instrument.h"

namespace sim {

// An instrument the program has no use for: it answers the common commands only.
class GenericInstrument : public SimInstrument {
public:
    using SimInstrument::SimInstrument;
};

}  // namespace sim
