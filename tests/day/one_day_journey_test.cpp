// A day at the bench: one program session on one healthy bench runs the flows one after another,
// as an engineer does after fitting a module: a source calibration and its verification, a power
// meter verification, every Option 003 test, then Burstwise. Every one passes, and no flow leaves
// the test set in a state the next one trips on: at the end it runs the application it ran at the
// start, with its corrections on, or the engineer was asked.
#include "burstwise_bench.h"
#include "opt003_bench.h"
#include "pm_bench.h"
#include "source_cal_bench.h"
#include "sourcecal/verification_run.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;

// A test set as a newly fitted module leaves it: generic level-loss data, Option 003 with its
// calibration files, the GSM/GPRS application active (the one Burstwise needs).
sim::T530Config journeyTestSet()
{
    sim::T530Config config = opt003TestSet();
    config.testApplications.push_back({"K3107A", "A.02.20", "GSM/GPRS Mobile Test", "GSM/GPRS", "GSM/GPRS"});
    config.activeTestApplication = "K3107A";
    config.levelLoss = sim::LevelLossContents::Generic;
    return config;
}

// The Burstwise rows that did not pass.
std::vector<std::string> failingRows(const burstwise::ResultsGrid& grid)
{
    std::vector<std::string> rows;
    for (int row = 3; row < grid.rows(); ++row) {
        if (grid.cell(row, burstwise::kVerdictColumn).text != "Pass")
            rows.push_back(grid.cell(row, 0).text + " " + grid.cell(row, 1).text + " " + grid.cell(row, 2).text);
    }
    return rows;
}

TEST(OneDayJourney, EveryFlowPassesAndTheTestSetEndsAsItBegan)
{
    TestBench t;
    t.addPowerMeter();
    sim::T530& testSet = t.addTestSet(journeyTestSet());
    t.addGenerator();
    t.gpib.Check();
    shell::RunFlags flags;
    const bool userCorrectionAtStart = testSet.userCorrection();

    // A source calibration of both sources at both ports, each verified.
    const sourcecal::SourceCalServices sourceCal{t.gpib, t.prompter, t.clock, flags, ".", [] {}, [] {}};
    FakeRunWindow calibrationWindow;
    const sourcecal::CalFrequencies frequencies = sourcecal::ReadCalFreqs(runtimeDataFolder()).table;
    sourcecal::CalibrationRun calibration(sourceCal, calibrationWindow, frequencies);
    TempFolder reports;
    FakeRunWindow verifyWindow;
    sourcecal::VerificationRun verification(sourceCal, verifyWindow, reports.path(),
                                            [] { return DecemberThirteenth(9, 5, 9); });
    verification.Load();
    for (const int port : {sourcecal::kRfInOut, sourcecal::kRfOutOnly}) {
        for (const int source : {1, 2}) {
            SCOPED_TRACE("RF Source " + std::to_string(source) + ", " + sourcecal::PortName(port));
            EXPECT_EQ(calibration.RunCalibration(source, port), sourcecal::RunOutcome::Completed);
            EXPECT_FALSE(flags.RunAborted);
            EXPECT_EQ(verification.RunVerify(source, port), sourcecal::RunOutcome::Completed);
            EXPECT_EQ(flags.SourceVerifyStatus, "PASS");
        }
    }

    // The power meter verification of the application the test set runs.
    ASSERT_TRUE(powermeter::PrepareInstruments(t.gpib, t.record, t.prompter));
    TempFolder data;
    powermeter::PassFailLog log{data.path()};
    log.SwitchOn();
    FakePmView pmView;
    powermeter::RunControls pmControls{.stopOnFailure = false};
    powermeter::PowerMeterRun pmRun({t.gpib, t.record, t.prompter, t.clock, flags, log, runtimeDataFolder(), "en_US",
                                     [] { return DecemberThirteenth(10, 0, 0); }},
                                    pmView, pmControls);
    pmRun.Run();
    EXPECT_EQ(flags.PowerMeterVerifyStatus, "PASS");
    EXPECT_EQ(pmView.failures, 0);

    // Every Option 003 test: the window switches to CDMA 2000 when it opens (the engineer agrees),
    // the last test to WCDMA, and the end offers the GSM/GPRS application back (agreed too).
    bool factoryFeatures = false;
    shell::ResultLines resultLines;
    option003::clsResultHandler handler{t.prompter, factoryFeatures, "C"};
    option003::PathLossFactors pathLoss;
    option003::Opt003Context context{t.gpib, t.record, t.prompter, t.clock, resultLines, handler, pathLoss,
                                     runtimeDataFolder(), "C", ".", {}, {}, {}, {}};
    RecordingRunView opt003View;
    option003::Opt003Controls opt003Controls;
    option003::Opt003Runner runner({context, flags, [] { return DecemberThirteenth(11, 0, 0); }}, opt003View,
                                   opt003Controls);
    runner.OpenWindow();
    opt003Controls.selected.fill(true);
    runner.RunTest();
    EXPECT_NE(resultLines.report().find(" measurements made, 0 failures."), std::string::npos) << resultLines.report();
    EXPECT_EQ(handler.AccFail(), 0);
    EXPECT_EQ(opt003View.caption, "Done with test. Active test application: GSM/GPRS Mobile Test");

    // Burstwise, as its own program would find the test set.
    burstwise::clsVisa visaSession{t.visa, t.prompter, t.clock};
    visaSession.seekT530s();
    ASSERT_EQ(visaSession.numT530s(), 1);
    burstwise::MeasurementSettings settings;
    RecordingTestWindow burstwiseWindow;
    TempFolder records;
    burstwise::TestSequence sequence({visaSession, t.prompter, settings,
                                      burstwise::ReadDelayReferences(runtimeDataFolder()), "en_US",
                                      [] { return DecemberThirteenth(14, 5, 0); }},
                                     burstwiseWindow);
    sequence.prepareForTest(0);
    EXPECT_EQ(sequence.runTest(), burstwise::RunOutcome::Finished);
    sequence.tidyUp();
    EXPECT_EQ(burstwiseWindow.verdict, "Pass");
    EXPECT_TRUE(failingRows(sequence.grid()).empty()) << testing::PrintToString(failingRows(sequence.grid()));

    // The test set as the day found it; only the questions an engineer expects were asked.
    EXPECT_EQ(testSet.activeTestApplication().model, "K3107A");
    EXPECT_TRUE(t.bench.signalModel().source(1).levelCorrection);
    EXPECT_TRUE(t.bench.signalModel().source(2).levelCorrection);
    EXPECT_EQ(testSet.userCorrection(), userCorrectionAtStart);
    EXPECT_EQ(t.promptTexts(),
              (std::vector<std::string>{
                  "Notification: The Test Set needs to have the test application set to CDMA/2000.\n\n   Is it ok to SWITCH now?",
                  "Instructions: Zero and calibrate the power sensor and connect\nsensor A to the RF IN/OUT port of the Test Set.",
                  "Notification: The run has left the test set in the WCDMA Mobile Test application; it ran the GSM/GPRS "
                  "Mobile Test application when Option 003 began.\n\nSwitch it back now? The test set restarts, which "
                  "takes about 3 minutes."}));
    EXPECT_TRUE(t.rejected().empty()) << testing::PrintToString(t.rejected());
}

}  // namespace
