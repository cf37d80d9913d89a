#include "case_name.h"
#include "golden_file.h"
#include "platform/program_end.h"
#include "platform/text.h"
#include "platform/text_file.h"
#include "powermeter/generator_output.h"
#include "powermeter/pm_report.h"
#include "powermeter/pm_run.h"
#include "powermeter/prepare_instruments.h"
#include "recording_wait_display.h"
#include "pm_bench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using namespace testing_support;
using powermeter::PowerMeterRun;

struct Family {
    const char* name;
    const char* application;
    const char* revision;
    const char* row;  // a measurement name of the family's script
    bool thermalNull;
    int measurements;  // in one pass
};

class FamilyScript : public testing::TestWithParam<Family> {};

// Each family's script runs on a healthy bench and passes; every reported error is what the
// bench's hidden receiver and sensor errors make it, so a wrong sign or a skipped reference shows.
TEST_P(FamilyScript, PassesOnAHealthyBenchWithTheErrorsThePhysicsGive)
{
    const Family c = GetParam();
    PmBench b(c.application, c.revision);
    ASSERT_TRUE(b.prepared) << testing::PrintToString(b.t.promptTexts());
    EXPECT_EQ(b.run(), PowerMeterRun::RunEnd::Stopped);
    EXPECT_TRUE(b.t.prompter.shown().empty()) << testing::PrintToString(b.t.promptTexts());
    EXPECT_EQ(b.flags.PowerMeterVerifyStatus, "PASS");
    EXPECT_EQ(b.view.failures, 0);
    const std::vector<std::string> rows = b.rows(c.row);
    ASSERT_EQ(rows.size(), 9u) << testing::PrintToString(b.view.report);
    const sim::BenchTruth& truth = b.t.bench.signalModel().truth();
    for (const std::string& row : rows) {
        const double f = PmBench::megahertz(row) * 1e6;
        EXPECT_NEAR(PmBench::actual(row), truth.receiverError(f) - truth.sensorError(f), 0.025) << row;
    }
    EXPECT_EQ(b.view.report.back(), "Summary: " + std::to_string(c.measurements) + " measurements made, 0 failures.");
    EXPECT_EQ(b.view.thermalWindow, c.thermalNull ? 1 : 0);
    EXPECT_EQ(b.view.messages.size(), 1u);
    EXPECT_EQ(b.view.pictures.front().filename(), "pmv-splitter.bmp");
    EXPECT_NE(b.view.log.find("Pass       12/13/2026  09:00:00"), std::string::npos) << b.view.log;
    EXPECT_EQ(b.view.caption, "Done with test.");
    EXPECT_TRUE(b.t.rejected().empty()) << testing::PrintToString(b.t.rejected());
}

INSTANTIATE_TEST_SUITE_P(Families, FamilyScript,
                         testing::Values(Family{"Gsm", "K3101A", "", "TX power error", false, 18},
                                         Family{"Amps", "K3102A", "", "Waveform power error", false, 18},
                                         Family{"Cdma", "K3103B", "A.11.20", "Digital average power error", true, 28},
                                         Family{"Wcdma", "K3104A", "A.09.20", "Average TX power error", true, 19},
                                         Family{"OneXEvDo", "K3106A", "", "TX power error", false, 18},
                                         Family{"GprsByFormat", "K3107A", "", "Waveform power error", false, 18},
                                         Family{"GsmGprsByFormat", "K3110A", "", "Waveform power error", false, 27}),
                         testing_support::CaseName());

class PmGolden : public testing::TestWithParam<testing_support::GoldenLocale> {};

// The saved report of a CDMA 2000 pass on a fixed bench, whole (the family with the most
// measurements and the thermal null): a name, unit, number of decimals, separator or column that
// changes shows.
TEST_P(PmGolden, SavedReportOfAPassIsAsBefore)
{
    PmBench b("K3103B", "A.11.20", 1.0, testing_support::kGoldenSeed);
    b.locale = GetParam().locale;
    b.controls.saveAll = true;
    ASSERT_TRUE(b.prepared);
    EXPECT_EQ(b.run(), PowerMeterRun::RunEnd::Stopped);
    ASSERT_EQ(b.view.saved.size(), 1u);
    testing_support::ExpectGolden("pm_verification", GetParam(), b.view.saved[0]);
    EXPECT_TRUE(b.t.rejected().empty()) << testing::PrintToString(b.t.rejected());
}

INSTANTIATE_TEST_SUITE_P(Locales, PmGolden, testing::ValuesIn(testing_support::kGoldenLocales),
                         testing_support::CaseName());

// A receiver that reads off above 1.5 GHz: near the limit on either side the rows there pass with
// the fault in their value and its sign; beyond it they fail, and only they, with the row marked.
struct ReceiverFault {
    const char* name;
    double faultDb;
    int failures;
};

class PmReceiverFault : public testing::TestWithParam<ReceiverFault> {};

TEST_P(PmReceiverFault, MovesAndFailsTheMeasurementsItTouches)
{
    const ReceiverFault& f = GetParam();
    PmBench b;
    sim::BenchTruth& truth = b.t.bench.signalModel().truth();
    truth.receiverFaultDb = f.faultDb;
    b.run();
    EXPECT_EQ(b.flags.PowerMeterVerifyStatus, f.failures == 0 ? "PASS" : "FAIL");
    const std::vector<std::string> rows = b.rows("TX power error");
    ASSERT_EQ(rows.size(), 9u);
    for (const std::string& row : rows) {
        const double hertz = PmBench::megahertz(row) * 1e6;
        const bool high = hertz >= 1.5e9;
        // The receiver's error holds the fault where it reads off.
        EXPECT_NEAR(PmBench::actual(row), truth.receiverError(hertz) - truth.sensorError(hertz), 0.025) << row;
        EXPECT_EQ(row.size() > 4 && row.substr(row.size() - 4) == "Fail", high && f.failures > 0) << row;
    }
    EXPECT_EQ(b.view.failures, f.failures);
    EXPECT_EQ(b.view.report.back(), "Summary: 18 measurements made, " + std::to_string(f.failures) + " failures.");
    EXPECT_NE(b.view.log.find(std::string(f.failures == 0 ? "Pass" : "Fail") + "       12/13/2026"), std::string::npos);
    EXPECT_TRUE(b.t.rejected().empty()) << testing::PrintToString(b.t.rejected());
}

INSTANTIATE_TEST_SUITE_P(Faults, PmReceiverFault,
                         testing::Values(ReceiverFault{"HighInsideTheLimit", 0.85, 0},
                                         ReceiverFault{"LowInsideTheLimit", -0.85, 0},
                                         ReceiverFault{"HighBeyondTheLimit", 1.5, 3},
                                         ReceiverFault{"LowBeyondTheLimit", -1.5, 3}),
                         testing_support::CaseName());

// Without the thermal detector's null (an application revision that does not call for it) the
// null error and the thermal readings fail.
TEST(PowerMeterRun, SkippedThermalNullShows)
{
    PmBench b("K3104A", "A.09.00");
    b.run();
    EXPECT_EQ(b.view.thermalWindow, 0);
    EXPECT_EQ(b.flags.PowerMeterVerifyStatus, "FAIL");
    ASSERT_FALSE(b.rows("Thermal detector null error").empty());
    EXPECT_EQ(b.rows("Thermal detector null error").front().substr(82), "Fail");
    EXPECT_EQ(b.rows("Average TX power error").size(), 9u);
}

TEST(PowerMeterRun, StopOnFailureHoldsTheRunUntilResumed)
{
    PmBench b;
    b.t.bench.signalModel().truth().receiverFaultDb = 1.5;
    b.controls.stopOnFailure = true;
    int holds = 0;
    b.t.clock.onPump([&] {
        if (b.controls.paused) {
            ++holds;
            b.controls.paused = false;  // Resume
        }
    });
    b.run();
    EXPECT_EQ(b.view.pauses, 3);
    EXPECT_EQ(holds, 3);
    EXPECT_EQ(b.view.report.back(), "Summary: 18 measurements made, 3 failures.");
}

// Abort while held ends the pass there: one summary, no further statement, the run stopped.
TEST(PowerMeterRun, AbortWhileHeldEndsThePassWithOneSummary)
{
    PmBench b;
    b.t.bench.signalModel().truth().receiverFaultDb = 1.5;
    b.controls.stopOnFailure = true;
    b.controls.loop = true;
    b.t.clock.onPump([&] {
        if (b.controls.paused)
            b.pmRun->Abort();
    });
    b.run();
    EXPECT_EQ(b.view.pauses, 1);
    EXPECT_EQ(std::count_if(b.view.report.begin(), b.view.report.end(),
                            [](const std::string& line) { return line.rfind("Summary:", 0) == 0; }),
              1);
    EXPECT_EQ(b.view.statuses.back(), 6);
    EXPECT_EQ(b.rows("TX power error").size(), 7u);  // the first failure, at 1930 MHz, held it
    // The script's last statement never ran, but the run still switched the generator's output off.
    EXPECT_EQ(b.t.ask(kGeneratorAddress, "outp:stat?"), "0");
    EXPECT_EQ(std::count(b.view.log.begin(), b.view.log.end(), '\n'), 4 + 1);
}

// Looping runs pass after pass, counts run on across passes, the setup message only comes once.
TEST(PowerMeterRun, LoopRunsPassesUntilSwitchedOff)
{
    PmBench b;
    b.controls.loop = true;
    int passes = 0;
    int countedWhenThirdStarted = 0;
    b.t.clock.onPump([&] {
        if (b.view.loopPasses.size() == 3 && passes++ == 0) {
            countedWhenThirdStarted = b.view.measurements;
            b.controls.loop = false;  // the Loop button again
        }
    });
    b.run();
    EXPECT_EQ(countedWhenThirdStarted, 2 * 18);  // the shown counts run on across passes
    EXPECT_EQ(b.view.loopPasses, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(b.view.messages.size(), 1u);
    EXPECT_EQ(b.view.report.back(), "Summary: 18 measurements made, 0 failures.");
    const std::string log = b.view.log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4 + 3);
}

// A looped run ends with the verdict of all its passes: one failing pass among passing ones fails
// the run. Save All names the last pass's report; one saved later names that.
TEST(PowerMeterRun, LoopedRunEndsWithTheVerdictOfEveryPass)
{
    PmBench b;
    b.controls.loop = true;
    b.controls.saveAll = true;
    b.view.savedAs = "/data/US44010123-003.txt";
    b.t.clock.onPump([&] {
        // The receiver reads high in the second pass only.
        b.t.bench.signalModel().truth().receiverFaultDb = b.view.loopPasses.size() == 2 ? 1.5 : 0;
        if (b.view.loopPasses.size() == 3)
            b.controls.loop = false;
    });
    b.run();
    EXPECT_EQ(b.view.loopPasses, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(b.view.saved.size(), 3u);
    const platform::RunEnd end{"Power meter verification", "FAIL", "/data/US44010123-003.txt", std::nullopt,
                               "3 passes: 2 PASS, 1 FAIL (the report and record named are the last pass's)."};
    EXPECT_EQ(b.flags.RunEnds, std::vector<platform::RunEnd>{end});
    EXPECT_EQ(b.pmRun->lastRunEnd(), end);
    // The status line lost the last run's end when this one started, and shows this one's now.
    ASSERT_EQ(b.view.runEnds.size(), 2u);
    EXPECT_EQ(b.view.runEnds[0], std::nullopt);
    EXPECT_EQ(b.view.runEnds[1], end);

    b.pmRun->ReportSaved("/data/US44010123-004.txt");
    EXPECT_EQ(b.flags.RunEnds[0].report, "/data/US44010123-004.txt");
    EXPECT_EQ(b.view.runEnds.back(), b.flags.RunEnds[0]);
}

// Abort in the wait after a pass: with another pass to come the run was cut short, and never
// reads as passed; after its last pass the run had ended, and its pass stands.
TEST(PowerMeterRun, AbortInTheWaitAfterAPass)
{
    for (const bool loop : {true, false}) {
        SCOPED_TRACE(loop ? "looping" : "one pass");
        PmBench b;
        b.controls.loop = loop;
        b.t.clock.onPump([&b] {
            if (!b.t.clock.waits().empty() && b.t.clock.waits().back() == 2000)
                b.pmRun->Abort();
        });
        b.run();
        EXPECT_EQ(b.view.loopPasses.size(), loop ? 1u : 0u);
        EXPECT_EQ(b.view.statuses.back(), 2);
        ASSERT_EQ(b.flags.RunEnds.size(), 1u);
        EXPECT_EQ(b.flags.RunEnds[0].verdict, loop ? "ABORTED" : "PASS");
    }
}

// A run that did not get to its end verified nothing: however it was interrupted, before any
// failure, the status is FAIL (so no hand-over to the control panel) and the log says Fail.
TEST(PowerMeterRun, InterruptedRunIsNoPass)
{
    struct Case {
        const char* name;
        void (*interrupt)(PmBench&);
    };
    const Case cases[] = {
        {"AbortWhileHeld",
         [](PmBench& b) {
             b.t.clock.onPump([&b] {
                 if (!b.controls.paused && b.view.pauses == 0)
                     b.pmRun->PauseClicked();
                 else if (b.view.pauses == 1)
                     b.pmRun->Abort();
             });
         }},
        {"WindowClosed",  // the window's close asks the run to end at its next statement
         [](PmBench& b) { b.t.clock.onPump([&b] { b.pmRun->Abort(); }); }},
        {"BackInTheSetupWindow", [](PmBench& b) { b.view.backAtMessage = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PmBench b;
        c.interrupt(b);
        b.run();
        EXPECT_EQ(b.view.failures, 0);
        EXPECT_EQ(b.flags.PowerMeterVerifyStatus, "FAIL");
        EXPECT_NE(b.view.log.find("RF Power   Fail"), std::string::npos) << b.view.log;
        EXPECT_EQ(b.view.log.find("RF Power   Pass"), std::string::npos) << b.view.log;
        ASSERT_EQ(b.flags.RunEnds.size(), 1u);
        EXPECT_EQ(b.flags.RunEnds[0].verdict, "ABORTED");
    }
}

// Pause asked for while a statement runs says "Pausing..." until the run holds at the next one;
// a pause left over from an earlier run does not hold a new one.
TEST(PowerMeterRun, PauseSaysPausingUntilTheRunHolds)
{
    PmBench b;
    b.controls.paused = true;
    bool clicked = false;
    int heldAtClick = -1;
    b.t.clock.onPump([&] {
        if (!clicked) {
            clicked = true;
            b.pmRun->PauseClicked();
            heldAtClick = b.view.pauses;
            EXPECT_EQ(b.view.caption, "Pausing...");
            EXPECT_EQ(b.view.statuses.back(), 5);
        } else if (b.controls.paused && b.view.pauses == 1) {
            EXPECT_EQ(b.view.statuses.back(), 3);
            b.pmRun->PauseClicked();  // Resume
        }
    });
    b.run();
    EXPECT_EQ(heldAtClick, 0);
    EXPECT_EQ(b.view.pauses, 1);
    EXPECT_EQ(b.flags.PowerMeterVerifyStatus, "PASS");
    EXPECT_EQ(b.view.report.back(), "Summary: 18 measurements made, 0 failures.");
}

// The GSM script's traffic, pinned with its waits: the set-up, then at each channel frequency the
// generator, the meter's reference reading once it has settled, and the test set's reading.
TEST(PowerMeterRun, BusTrafficIsPinned)
{
    PmBench b;
    // As the program runs it: keeping records, which names the sensor first.
    b.records = results::RunRecordSettings{b.data.path(), BenchStandards(), [] { return std::tm{}; }};
    b.run();
    std::vector<std::string> sent;
    for (const sim::BusEvent& e : b.t.bench.transcript().events()) {
        const std::string text = platform::withoutLineFeed(e.text);
        if (e.kind != sim::BusEvent::Kind::Write || text == "*cls" || text == "syst:err?")
            continue;
        const std::string who = e.resource == kPowerMeterAddress ? "PM " : e.resource == kGeneratorAddress ? "SG " : "TS ";
        if (!(text == "*opc?" && !sent.empty() && sent.back() == who + text))
            sent.push_back(who + text);
    }
    // A meter measuring freely after its reset would ignore the reads: it measures when read.
    std::vector<std::string> expected{"PM serv:sens1:type?", "PM serv:sens1:snum?", "SG *rst", "PM *rst",
                                      "PM init:cont off", "TS *rst", "SG pow -4 dBm", "SG outp:stat on"};
    for (const char* f : {"824.01", "836.52", "848.97", "869.04", "881.52", "893.97", "1930.0", "1960.0", "1990.0"}) {
        const std::string mhz = std::string(f) + " MHz";
        expected.insert(expected.end(), {"SG freq " + mhz, "PM freq " + std::string(f) + " mhz", "TS rfan:man:freq " + mhz,
                                         "TS rfan:exp:pow -10", "PM *opc?", "PM read?", "TS read:txp?"});
    }
    expected.push_back("SG outp:stat off");
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(b.t.clock.waits(), std::vector<std::int64_t>{2000});  // between passes
    // The setup window's paragraphs; the dBm reference readings pass and are not reported.
    ASSERT_EQ(b.view.messages.size(), 1u);
    EXPECT_EQ(b.view.messages[0].find('~'), std::string::npos);
    EXPECT_EQ(b.view.messages[0].rfind("Zero and calibrate the power sensor.\r\n\r\nConnect the signal", 0), 0u);
    EXPECT_TRUE(b.rows("Power meter at").empty());
    EXPECT_EQ(b.rows("TX power error").size(), 9u);
    EXPECT_TRUE(b.t.rejected().empty()) << testing::PrintToString(b.t.rejected());
}

// An empty line in a loop pauses the run as the Pause button does, and "end" ends the run, looping
// or not, before the statements after it.
TEST(PowerMeterRun, EmptyLinePausesAndEndEndsTheRun)
{
    PmBench b;
    TempFolder program;
    std::filesystem::create_directories(program.path() / "Scripts");
    std::filesystem::copy_file(runtimeDataFolder() / "Scripts" / "OlderFreqFile.txt",
                               program.path() / "Scripts" / "OlderFreqFile.txt");
    program.write("Scripts/GSMScript.txt", "Test\r\n@Procedure\r\ntitle = T\r\n@BeginLoop\r\nsg = freq {fsg} MHz\r\n\r\n"
                                           "@EndLoop\r\nend\r\nsg = outp:stat off\r\n@EndScript\r\n");
    b.programFolder = program.path();
    b.controls.loop = true;
    int holds = 0;
    b.t.clock.onPump([&] {
        if (b.controls.paused) {
            ++holds;
            b.pmRun->PauseClicked();  // Resume
        }
    });
    b.run();
    EXPECT_EQ(b.view.pauses, 9);
    EXPECT_EQ(holds, 9);
    EXPECT_EQ(b.view.loopPasses, std::vector<int>{1});  // "end" stops the loop too
    const std::vector<std::string> generator = b.t.writes(kGeneratorAddress);
    EXPECT_EQ(std::count(generator.begin(), generator.end(), "outp:stat off"), 0);
    EXPECT_EQ(b.view.caption, "Done with test.");
}

// A script the run cannot compile is named by its full path, as every file the program reads is.
TEST(PowerMeterRun, AScriptErrorNamesTheScriptsFullPath)
{
    struct Case {
        const char* script;
        const char* where;  // what follows the path in the message
    };
    const Case cases[] = {{"Test\r\n", ": there is no \"@Procedure\" line"},
                          {"Test\r\n@Procedure\r\npm = fetc?\r\n@EndScript\r\n", ", line 3: the measurement"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        PmBench b;
        TempFolder program;
        std::filesystem::create_directories(program.path() / "Scripts");
        std::filesystem::copy_file(runtimeDataFolder() / "Scripts" / "OlderFreqFile.txt",
                                   program.path() / "Scripts" / "OlderFreqFile.txt");
        program.write("Scripts/GSMScript.txt", c.script);
        b.programFolder = program.path();
        EXPECT_EQ(b.run(), PowerMeterRun::RunEnd::ScriptFailed);
        ASSERT_EQ(b.t.prompter.shown().size(), 1u);
        EXPECT_NE(b.t.prompter.lastText().find((program.path() / "Scripts" / "GSMScript.txt").string() + c.where),
                  std::string::npos)
            << b.t.prompter.lastText();
    }
}

TEST(PowerMeterRun, BackInTheSetupWindowAbortsThePass)
{
    PmBench b;
    b.view.backAtMessage = true;
    b.run();
    EXPECT_EQ(b.flags.PowerMeterVerifyStatus, "FAIL");
    EXPECT_EQ(b.view.reinitialised, 1);
    EXPECT_TRUE(b.rows("TX power error").empty());
    EXPECT_EQ(b.view.statuses.back(), 2);
    EXPECT_NE(b.view.log.find("RF Power   Fail"), std::string::npos);
}

// A power meter that does not answer makes the measurement invalid and ends the pass failed.
TEST(PowerMeterRun, MissingReadingIsAnInvalidMeasurement)
{
    PmBench b;
    b.t.bench.setFault(kPowerMeterAddress, {.kind = sim::FaultKind::NoReply, .header = "read?", .nth = 2, .times = 1});
    b.run();
    EXPECT_EQ(b.flags.PowerMeterVerifyStatus, "FAIL");
    EXPECT_NE(std::find(b.view.report.begin(), b.view.report.end(), powermeter::InvalidMeasurementLine()),
              b.view.report.end());
    EXPECT_EQ(b.rows("TX power error").size(), 1u);
    EXPECT_EQ(b.view.report.back(), "Summary: 3 measurements made, 1 failures.");
}

// A meter that keeps measuring after its reset ignores the script's read and never answers: the
// engineer is shown the meter's own error with the time-out, and the run leaves the generator's
// output off, as the script would have at its end.
TEST(PowerMeterRun, AMeterThatIgnoresTheReadIsShownAndTheGeneratorGoesOff)
{
    PmBench b;
    testing_support::TempFolder program;
    std::filesystem::copy(runtimeDataFolder(), program.path(), std::filesystem::copy_options::recursive);
    std::string script;
    ASSERT_TRUE(platform::ReadWholeFile(program.path() / "Scripts" / "GSMScript.txt", &script));
    const std::size_t continuousOff = script.find("pm = init:cont off");
    ASSERT_NE(continuousOff, std::string::npos);
    script.erase(continuousOff, script.find('\n', continuousOff) + 1 - continuousOff);
    program.write("Scripts/GSMScript.txt", script);
    b.programFolder = program.path();
    b.run();
    EXPECT_EQ(b.flags.PowerMeterVerifyStatus, "FAIL");
    EXPECT_EQ(b.t.prompter.lastText(), "Encountered an error while making a reading with the power meter (\"read?\"). "
                                       "The error is 'Instrument Timeout'. The power meter reports -213,\"Init "
                                       "ignored\".");
    const std::vector<std::string> generator = b.t.writes(kGeneratorAddress);
    ASSERT_GE(generator.size(), 2u);
    EXPECT_EQ(generator[generator.size() - 2], "outp:stat off");
    EXPECT_EQ(b.t.ask(kGeneratorAddress, "outp?"), "0");
}

TEST(GeneratorOutput, CommandsThatSwitchItAreKnown)
{
    using powermeter::SwitchesOutput;
    EXPECT_EQ(SwitchesOutput("outp:stat on"), true);
    EXPECT_EQ(SwitchesOutput("OUTPut:STATe 1"), true);
    EXPECT_EQ(SwitchesOutput(" :outp ON"), true);
    EXPECT_EQ(SwitchesOutput("outp:stat off"), false);
    EXPECT_EQ(SwitchesOutput("OUTP 0"), false);
    EXPECT_EQ(SwitchesOutput("*RST"), false);
    EXPECT_EQ(SwitchesOutput("outp:mod:stat on"), std::nullopt);
    EXPECT_EQ(SwitchesOutput("pow -4 dBm"), std::nullopt);
    EXPECT_EQ(SwitchesOutput("outp"), std::nullopt);
}

TEST(GeneratorOutput, CommandsThatSetItsFrequencyAreReadInMHz)
{
    using powermeter::SetsFrequencyMHz;
    EXPECT_EQ(SetsFrequencyMHz("freq 824.01 MHz"), 824.01);
    EXPECT_EQ(SetsFrequencyMHz(":FREQuency:CW 1.9 GHz"), 1900.0);
    EXPECT_EQ(SetsFrequencyMHz("FREQ 450000 kHz"), 450.0);
    EXPECT_EQ(SetsFrequencyMHz("freq 900000000"), 900.0);
    EXPECT_EQ(SetsFrequencyMHz("freq 900000000 Hz"), 900.0);
    EXPECT_EQ(SetsFrequencyMHz("freq"), std::nullopt);
    EXPECT_EQ(SetsFrequencyMHz("freq high MHz"), std::nullopt);
    EXPECT_EQ(SetsFrequencyMHz("pow -14 dBm"), std::nullopt);
    EXPECT_EQ(SetsFrequencyMHz("freq:mode cw"), std::nullopt);
}

// Each row of the record is at the frequency the generator was set to when it was measured.
TEST(PowerMeterRun, RecordsEachRowAtTheGeneratorsFrequency)
{
    PmBench b;
    b.records = results::RunRecordSettings{b.data.path(), {}, [] { return std::tm{}; }};
    b.run();
    const results::RunRecordHistory history = results::ReadRunRecords(b.data.path(), "US44010123");
    ASSERT_EQ(history.records.size(), 1u);
    int rows = 0;
    for (const results::RunPoint& p : history.records[0].points) {
        const std::size_t at = p.name.find(" at ");
        if (at == std::string::npos)
            continue;
        ++rows;
        EXPECT_EQ(p.frequencyMHz, platform::parseDecimal(p.name.substr(at + 4, p.name.find(" MHz") - at - 4)))
            << p.name;
    }
    EXPECT_GT(rows, 0);
}

// A reading that is no finite number makes the measurement invalid: never shown as a value, never
// a pass.
TEST(PowerMeterRun, ReadingThatIsNoFiniteNumberIsAnInvalidMeasurement)
{
    for (const char* reply : {"nan", "inf", "-nan", "1e999"}) {
        SCOPED_TRACE(reply);
        PmBench b;
        b.t.bench.setFault(kTestSetAddress,
                           {.kind = sim::FaultKind::GivenReply, .header = "read:txp?", .times = 1, .text = std::string("0,") + reply});
        b.run();
        EXPECT_EQ(b.flags.PowerMeterVerifyStatus, "FAIL");
        EXPECT_NE(std::find(b.view.report.begin(), b.view.report.end(), powermeter::InvalidMeasurementLine()),
                  b.view.report.end());
        EXPECT_EQ(b.view.report.back(), "Summary: 2 measurements made, 1 failures.");
        EXPECT_NE(b.view.log.find("RF Power   Fail"), std::string::npos);
    }
}

TEST(PowerMeterRun, ScriptThatCannotBeReadStopsBeforeAnyCommand)
{
    PmBench b("K3105A");  // GPRS alone: no family row names a script for it
    b.t.bench.transcript().clear();
    EXPECT_EQ(b.run(), PowerMeterRun::RunEnd::ScriptFailed);
    ASSERT_EQ(b.t.prompter.shown().size(), 1u);
    EXPECT_EQ(b.t.prompter.shown().front().prompt.text.rfind(
                  "An error was made while trying to extract the script from its file.", 0),
              0u);
    EXPECT_EQ(b.flags.SourceVerifyStatus, "FAIL");
    EXPECT_TRUE(b.t.writes(kGeneratorAddress).empty());
    EXPECT_EQ(b.flags.RunEnds,
              (std::vector<platform::RunEnd>{
                  {"Power meter verification", "INCOMPLETE", {}, {}, "The script could not be read."}}));
}

// The null adjustment answers nothing: the message, then the program ends; Quit during its long
// wait ends the program from inside it.
TEST(PowerMeterRun, ThermalNullWithoutAnswerEndsTheProgram)
{
    PmBench b("K3104A", "A.09.20");
    b.t.bench.setFault(kTestSetAddress, {.kind = sim::FaultKind::NoReply, .header = "SYST:INST:THER:POW:NULL:ADJ?"});
    ASSERT_THROW(b.run(), platform::ProgramEnd);
    ASSERT_FALSE(b.t.prompter.shown().empty());
    EXPECT_EQ(b.t.prompter.lastText(),
              "RFIO Thermal Detector Null Cal was UN-Successful. Ending the program.");
    EXPECT_GE(b.t.clock.nowMs(), 120000);

    // The wait shows how long the adjustment can take, on a demonstration bench at its pace too.
    for (double pace : {1.0, 0.02}) {
        SCOPED_TRACE(pace);
        PmBench quit("K3104A", "A.09.20", pace);
        testing_support::RecordingWaitDisplay display;
        quit.t.clock.showWaitsOn(&display);
        quit.t.clock.onPump([&] {
            if (quit.view.thermalWindow == 1)
                quit.t.clock.requestEnd(0);
        });
        EXPECT_THROW(quit.run(), platform::ProgramEnd);
        EXPECT_LT(quit.t.clock.nowMs(), 30000);  // it did not sit out the adjustment
        ASSERT_FALSE(display.shown.empty());
        EXPECT_EQ(display.shown.back(), (testing_support::RecordingWaitDisplay::Wait{
                                            "The test set is adjusting its thermal detector's null",
                                            quit.t.clock.pacedMs(120000)}));
        EXPECT_EQ(display.open, 0);
    }
}

}  // namespace
