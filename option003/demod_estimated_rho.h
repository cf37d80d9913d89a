#pragma once

#include "option003/opt003_context.h"
#include "option003/path_loss.h"

#include <string>

namespace option003 {

// One point of "Demodulation Estimated Rho": the receiver's own estimate of the cell signal's
// rho, with the signal brought to the table's loopback level below the analyzer's power.
class clsDemodEstRhoSetup {
public:
    explicit clsDemodEstRhoSetup(Opt003Context& context) : context_(context), pathLoss_(context) {}

    void RunSetup(const std::string& pFreq, const std::string& pAmp, const std::string& pExpPower,
                  const std::string& pRhoLL, const std::string& pRhoUL);

private:
    Opt003Context& context_;
    clsOpt003LBPathLoss pathLoss_;
};

class clsOpt003DemodEstRho {
public:
    explicit clsOpt003DemodEstRho(Opt003Context& context) : context_(context) {}
    void RunDemodEstRho();

private:
    Opt003Context& context_;
};

}  // namespace option003
