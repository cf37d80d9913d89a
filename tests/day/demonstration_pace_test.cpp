// The quick demonstration tells the truth: every flow run on a bench at the demonstration's pace
// (TimeScale 0.02, the program's waits at the same pace, as the program sets them) tells the
// engineer what the same flow tells on the same bench in real time, verdicts and readings alike.
#include "burstwise_bench.h"
#include "opt003_bench.h"
#include "platform/text.h"
#include "pm_bench.h"
#include "source_cal_bench.h"
#include "sourcecal/verification_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

namespace {

using namespace testing_support;

constexpr double kDemonstrationPace = 0.02;

std::string numbersLine(std::initializer_list<double> values)
{
    std::string line;
    for (double value : values)
        line += platform::formatFixed(value, 4) + " ";
    return line;
}

std::vector<std::string> words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> found;
    for (std::string word; in >> word;)
        found.push_back(word);
    return found;
}

// Three standard deviations of the noisiest value the flows report: a detector power accuracy
// result, two power meter readings (0.002 dB each) and two detector readings (0.004 dB each), 0.0063
// dB. The paces differ only where a reading is taken before the sensor has fully settled, by the
// bench's rounding of instrument time to whole milliseconds.
constexpr double kNoise = 0.02;

// The same lines, word by word; a word that is a number may differ within the bench's noise.
void expectSameWithinNoise(const std::vector<std::string>& expected, const std::vector<std::string>& actual)
{
    ASSERT_EQ(expected.size(), actual.size()) << testing::PrintToString(actual);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::vector<std::string> a = words(expected[i]);
        const std::vector<std::string> b = words(actual[i]);
        bool same = a.size() == b.size();
        for (std::size_t w = 0; same && w < a.size(); ++w) {
            const std::optional<double> x = platform::parseDecimal(a[w]);
            const std::optional<double> y = platform::parseDecimal(b[w]);
            if (x && y)
                same = std::fabs(*x - *y) <= kNoise;
            else
                same = a[w] == b[w];
        }
        EXPECT_TRUE(same) << "real time:     " << expected[i] << "\ndemonstration: " << actual[i];
    }
}

// What a flow told the engineer: its report lines (verdicts and readings), and the commands the
// bench refused.
struct Told {
    std::vector<std::string> lines;
    std::vector<std::string> rejected;
};

Told sourceCalibrationAndVerification(double timeScale)
{
    SourceCalBench b(timeScale);
    b.addUncalibratedBench(4);
    FakeRunWindow window;
    const sourcecal::CalFrequencies frequencies = sourcecal::ReadCalFreqs(runtimeDataFolder()).table;
    sourcecal::CalibrationRun calibration(b.services(), window, frequencies);
    Told told;
    told.lines.push_back(calibration.RunCalibration(1, sourcecal::kRfInOut) == sourcecal::RunOutcome::Completed
                             ? "calibration completed"
                             : "calibration stopped");
    for (const std::string& prompt : b.t.promptTexts())
        told.lines.push_back(prompt);
    for (const std::vector<std::string>& row : calibration.writtenRows()) {
        std::string line;
        for (const std::string& cell : row)
            line += cell + " ";
        told.lines.push_back(line);
    }
    for (const sourcecal::VerificationPoint& p : calibration.verification())
        told.lines.push_back(numbersLine({p.megahertz, double(p.levelDbm), p.readingDbm, p.errorDb}));
    TempFolder folder;
    sourcecal::VerificationRun verification(b.services(), window, folder.path(),
                                            [] { return DecemberThirteenth(9, 5, 9); });
    verification.Load();
    verification.RunVerify(1, sourcecal::kRfInOut);
    told.lines.push_back("verification " + b.flags.SourceVerifyStatus);
    for (const std::string& line : platform::splitCrLf(verification.report()))
        told.lines.push_back(line);
    told.rejected = b.t.rejected();
    return told;
}

Told powerMeterVerification(double timeScale)
{
    PmBench b("K3101A", "", timeScale);
    b.run();
    Told told{b.view.report, b.t.rejected()};
    told.lines.push_back("verification " + b.flags.PowerMeterVerifyStatus);
    return told;
}

Told everyOption003Test(double timeScale)
{
    Opt003Bench b(opt003TestSet(), timeScale);
    b.run({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    return {b.resultLines.lines(), b.bench.rejected()};
}

Told burstwiseRun(double timeScale)
{
    SequenceBench s(burstwiseTestSet(), timeScale);
    s.run();
    Told told{s.gridRows(), s.b.t.rejected()};
    told.lines.push_back("verdict " + s.window.verdict);
    return told;
}

struct Flow {
    const char* name;
    std::function<Told(double timeScale)> run;
};

class DemonstrationPace : public testing::TestWithParam<Flow> {};

TEST_P(DemonstrationPace, TellsWhatARealTimeRunTells)
{
    const Told realTime = GetParam().run(1.0);
    const Told demonstration = GetParam().run(kDemonstrationPace);
    EXPECT_TRUE(realTime.rejected.empty()) << testing::PrintToString(realTime.rejected);
    EXPECT_TRUE(demonstration.rejected.empty()) << testing::PrintToString(demonstration.rejected);
    expectSameWithinNoise(realTime.lines, demonstration.lines);
}

INSTANTIATE_TEST_SUITE_P(Flows, DemonstrationPace,
                         testing::Values(Flow{"SourceCalibrationAndVerification", sourceCalibrationAndVerification},
                                         Flow{"PowerMeterVerification", powerMeterVerification},
                                         Flow{"EveryOption003Test", everyOption003Test},
                                         Flow{"BurstwiseRun", burstwiseRun}),
                         [](const testing::TestParamInfo<Flow>& row) { return row.param.name; });

} // namespace
