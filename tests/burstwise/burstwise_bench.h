#pragma once

#include "burstwise/measurements.h"
#include "burstwise/source_setup.h"
#include "test_bench.h"

#include <string>
#include <vector>

namespace testing_support {

// The band index of GSM900 ("PGSM"), the band most tests run.
inline constexpr int kPgsm = 2;

// A T530 running the GSM/GPRS application, found by Burstwise's own search.
sim::T530Config burstwiseTestSet();

// Records what the test window would show while a source is set up.
class RecordingSetupView : public burstwise::SourceSetupView {
public:
    void showTestStatus(const std::string& text) override { statuses.push_back(text); }
    void showMainPower(const std::string& text) override { mainPower = text; }
    void showOffsetPowers(const std::string& offset1, const std::string& offset2) override
    {
        offsets = offset1 + " " + offset2;
    }
    std::vector<std::string> statuses;
    std::string mainPower;
    std::string offsets;
};

struct BurstwiseBench {
    explicit BurstwiseBench(sim::T530Config config = burstwiseTestSet());

    // Source 1 of a band set up, its thresholds found and its CW powers measured.
    void prepareSource1(int band);

    TestBench t;
    sim::T530* testSet;
    burstwise::clsVisa visaSession{t.visa, t.prompter, t.clock};
    burstwise::MeasurementSettings settings;
    visa::ViSession vi;
    RecordingSetupView view;
    burstwise::PowerLevels levels;
    burstwise::SourceSetup setup{visaSession, vi, view, levels};
};

}  // namespace testing_support
