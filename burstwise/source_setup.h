#pragma once

#include "burstwise/visa_session.h"

#include <string>

namespace burstwise {

// What the test window shows while a source is set up.
class SourceSetupView {
public:
    virtual ~SourceSetupView() = default;
    virtual void showTestStatus(const std::string& text) = 0;
    // The levels found for the band, each as "##0.000".
    virtual void showMainPower(const std::string& text) = 0;
    virtual void showOffsetPowers(const std::string& offset1, const std::string& offset2) = 0;
};

// The power levels of the band under test: the cell level at which source 1's attenuator reads
// 10 dB and the two offsets around its step to 20 dB, and the CW powers measured there through
// the loopback.
struct PowerLevels {
    double mainPower = 0;
    double offset1Power = 0;
    double offset2Power = 0;
    double src1MainPower = 0;
    double src1Offset1CWPower = 0;
    double src1Offset2CWPower = 0;
    double src2MainPower = 0;
};

// The test window's set-up of the test set for a band (initialiseSource, findPowerThresholds,
// measureSource1CWPowers, measureSource2CWPower, setupConfiguration). Each returns true when an
// error occurred.
class SourceSetup {
public:
    SourceSetup(clsVisa& visa, visa::ViSession vi, SourceSetupView& view, PowerLevels& levels)
        : visa_(visa), vi_(vi), view_(view), levels_(levels)
    {
    }

    bool initialiseSource(int source, int band);
    bool findPowerThresholds(int band);
    bool measureSource1CWPowers();
    bool measureSource2CWPower(int band);
    bool setupConfiguration(int config, int band);

    // The analyzer sees the source 20 dB higher through the loopback.
    static constexpr double kLoopbackGainDb = 20;
    // Neither threshold search goes below this cell level: a source whose attenuator never reads
    // the step ends the search with an error instead of running on.
    static constexpr double kLowestSearchLevelDbm = -130;

private:
    // One command of a chain.
    bool send(bool error, const std::string& command) { return visa_.sendWithStatusCheck(vi_, error, command); }
    // The attenuation source 1 reports after its cell level was set; true when either failed.
    bool attenuationAt(double level, double* attenuation);

    clsVisa& visa_;
    visa::ViSession vi_;
    SourceSetupView& view_;
    PowerLevels& levels_;
};

}  // namespace burstwise
