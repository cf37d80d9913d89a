#pragma once

#include "sim/sim_instrument.h"

namespace sim {

// The power meter with its sensor. Knows the common commands and its option query so far; the
// measurement commands come with the runs that use them.
class PowerMeter : public SimInstrument {
public:
    using SimInstrument::SimInstrument;

protected:
    bool dispatch(const Command& command) override;

private:
    void options(const Command&);
};

}  // namespace sim
