#pragma once

#include "option003/opt003_context.h"
#include "option003/path_loss.h"

#include <optional>
#include <string>

namespace option003 {

// One point of "Demodulation CW Power Accuracy": a tone 20 kHz above the channel sent through the
// loopback at the table's power. The converter's reading of it against the channel power (or
// the detector's, for a source above -30 dBm) gives the receiver's gain error; the tone against
// the converter's noise floor its signal-to-noise ratio.
class clsDemodPAccSetup {
public:
    explicit clsDemodPAccSetup(Opt003Context& context) : context_(context), pathLoss_(context) {}

    void RunSetup(const std::string& pFreq, const std::string& pExpPower, const std::string& pGELL,
                  const std::string& pGEUL, const std::string& pSNRLL);

private:
    // The power of the tone as the test set measures it at the analyzer.
    std::optional<double> measurePower(float sourceDbm);

    Opt003Context& context_;
    clsOpt003LBPathLoss pathLoss_;
};

class clsOpt003DemodPAcc {
public:
    explicit clsOpt003DemodPAcc(Opt003Context& context) : context_(context) {}
    void RunDemodPAcc();

private:
    Opt003Context& context_;
};

}  // namespace option003
