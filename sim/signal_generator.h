#pragma once

#include "sim/sim_instrument.h"

namespace sim {

// The signal generator. Its frequency, level and output state are kept so later runs can check
// what was set; it answers the common commands and the queries of those settings.
class SignalGenerator : public SimInstrument {
public:
    using SimInstrument::SimInstrument;

    bool outputOn() const { return outputOn_; }

protected:
    bool dispatch(const Command& command) override;

private:
    void setOutput(const Command&);
    void queryOutput(const Command&);

    bool outputOn_ = false;
};

}  // namespace sim
