#pragma once

#include "option003/opt003_context.h"
#include "option003/path_loss.h"

#include <optional>
#include <string>

namespace option003 {

// One point of "Demodulation Format Factor": the converter's channel reading of the modulated
// cell signal against its tone reading of the same source unmodulated, each corrected by the
// converter's calibration table and by the detector's reading of the power that arrived.
class clsDemodFFactSetup {
public:
    explicit clsDemodFFactSetup(Opt003Context& context) : context_(context), pathLoss_(context) {}

    void RunSetup(const std::string& pFreq, const std::string& pExpPower, const std::string& pAmp,
                  const std::string& pLL, const std::string& pUL);

private:
    // Field 2 less field 10 of the converter's calibration table at the analyzer power.
    std::optional<double> tableGain(const std::string& expected);

    Opt003Context& context_;
    clsOpt003LBPathLoss pathLoss_;
};

class clsOpt003DemodFFact {
public:
    explicit clsOpt003DemodFFact(Opt003Context& context) : context_(context) {}
    void RunDemodFFact();

private:
    Opt003Context& context_;
};

}  // namespace option003
