#pragma once

#include "option003/opt003_context.h"
#include "option003/path_loss.h"

#include <string>

namespace option003 {

// The two detector power accuracy tests: at each point of its table, the power step of RF
// source 1's IQ modulator switched on, measured with the power meter at RF IN/OUT and with the
// test set's digital average power detector through the loopback; the report gives how far the
// detector's step is from the meter's.
struct DetectorVariant {
    TestTableId table;
    const char* cellConfiguration;  // "call:cell:rcon ..."
    bool slowDetector;              // the detector set once to 550; else 104 before D1, 105 before D2
    std::int64_t settleMs;          // before the first power meter reading
    const char* namePrefix;         // "Fast Det Power, "
};

// One point (clsFDPowerSetup / clsSDPowerSetup).
class DetectorPowerSetup {
public:
    DetectorPowerSetup(Opt003Context& context, const DetectorVariant& variant)
        : context_(context), variant_(variant), pathLoss_(context)
    {
    }

    void RunSetup(const std::string& pFreq, const std::string& pExpPower, const std::string& pLL, const std::string& pUL);

private:
    // The four readings of the step; nothing when one was no reading.
    std::optional<double> measureStep(const std::string& freq, double expectedDbm, float level);

    Opt003Context& context_;
    const DetectorVariant& variant_;
    clsOpt003LBPathLoss pathLoss_;
};

class DetectorPowerTest {
public:
    DetectorPowerTest(Opt003Context& context, const DetectorVariant& variant) : context_(context), variant_(variant) {}
    void Run();

private:
    Opt003Context& context_;
    const DetectorVariant& variant_;
};

extern const DetectorVariant kFastDetector;
extern const DetectorVariant kSlowDetector;

// "Fast Detector Power Accuracy" and "Slow Detector Power Accuracy".
class clsOpt003FDPower {
public:
    explicit clsOpt003FDPower(Opt003Context& context) : test_(context, kFastDetector) {}
    void RunFDPower() { test_.Run(); }

private:
    DetectorPowerTest test_;
};

class clsOpt003SDPower {
public:
    explicit clsOpt003SDPower(Opt003Context& context) : test_(context, kSlowDetector) {}
    void RunSDPower() { test_.Run(); }

private:
    DetectorPowerTest test_;
};

}  // namespace option003
