#pragma once

#include "option003/opt003_context.h"
#include "option003/path_loss.h"

#include <string>

namespace option003 {

// One point of "Loopback Waveform Quality": the test set's CDMA 2000 waveform quality
// measurement of RF source 1's cell signal through the loopback, judged five ways.
class clsLBWQUSetup {
public:
    explicit clsLBWQUSetup(Opt003Context& context) : context_(context), pathLoss_(context) {}

    void RunSetup(const std::string& pFreq, const std::string& pRhoLL, const std::string& pRhoUL,
                  const std::string& pFreqErrLL, const std::string& pFreqErrUL, const std::string& pFeedthruLL,
                  const std::string& pFeedthruUL, const std::string& pMagErrLL, const std::string& pMagErrUL,
                  const std::string& pEVMLL, const std::string& pEVMUL);

private:
    Opt003Context& context_;
    clsOpt003LBPathLoss pathLoss_;
};

class clsOpt003LBWQU {
public:
    explicit clsOpt003LBWQU(Opt003Context& context) : context_(context) {}
    void RunLBWQU();

private:
    Opt003Context& context_;
};

}  // namespace option003
