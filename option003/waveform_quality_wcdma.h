#pragma once

#include "option003/opt003_context.h"
#include "option003/path_loss.h"

#include <string>

namespace option003 {

// One point of "WCDMA Loopback Waveform Quality": the test set's WCDMA waveform quality
// measurement of RF source 1 through the loopback.
class clsLBWQUSetup_WBCDMA {
public:
    explicit clsLBWQUSetup_WBCDMA(Opt003Context& context) : context_(context), pathLoss_(context) {}

    void RunSetup(const std::string& pFreq, const std::string& pAmplitude, const std::string& pIntegrityLL,
                  const std::string& pIntegrityUL, const std::string& pOriginOffsetLL,
                  const std::string& pOriginOffsetUL, const std::string& pEVMLL, const std::string& pEVMUL);

private:
    Opt003Context& context_;
    clsOpt003LBPathLoss pathLoss_;
};

// The test switches the test set to the WCDMA application first and leaves it there; when the
// switch fails the report says the test is incomplete.
class clsOpt003LBWQU_WBCDMA {
public:
    explicit clsOpt003LBWQU_WBCDMA(Opt003Context& context) : context_(context) {}
    void RunLBWQU_WBCDMA();

    static constexpr const char* kWcdmaModel = "K3104A";

private:
    Opt003Context& context_;
};

}  // namespace option003
