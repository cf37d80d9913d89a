#pragma once

#include "sim/sim_instrument.h"

namespace sim {

// The signal generator: its frequency, level and output state go into the bench's signal model.
class SignalGenerator : public SimInstrument {
public:
    SignalGenerator(InstrumentContext context, std::string identity, InstrumentTiming timing = {.latencyMs = 2});

    bool outputOn() const { return outputOn_; }
    double frequencyHz() const { return frequencyHz_; }
    double levelDbm() const { return levelDbm_; }

protected:
    void reset() override;

private:
    void apply() { signalModel().setGenerator(frequencyHz_, levelDbm_, outputOn_, now()); }

    double frequencyHz_ = 1e9;
    double levelDbm_ = -135;
    bool outputOn_ = false;
};

}  // namespace sim
