/*
 * Runs Option 003 against a simulated bench with record keeping switched on, then reads the saved
 * records back from disk and compares them with the report and the run's end. A separate runner is
 * built on the bench's own context, flags, view and controls, so the bench's report helpers still
 * describe what that runner did. Faults, settings and queued answers must be in place before
 * RunTests, which carries the run through to its end.
 */
#include "opt003_bench.h"
#include "option003/opt003_runner.h"
#include "results/run_record.h"
#include "results/run_recording.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace testing_support;

// Given to the runner both as its clock and as the record settings' clock, so the verdict on a
// standard's due date doesn't depend on the day the tests run.
std::tm decemberThirteenth()
{
    return DecemberThirteenth(9, 0, 0);
}

// Each pass leaves a record with a point for every measurement line of its report, in its test's
// block, and the pass's verdict however it ended.
TEST(Opt003Record, EveryPassLeavesItsMeasurementsAndVerdict)
{
    struct Case {
        const char* name;
        std::function<void(Opt003Bench&, option003::Opt003Runner&, TempFolder&)> arrange;
        const char* verdict;
    };
    const Case cases[] = {
        {"healthy", [](Opt003Bench&, option003::Opt003Runner&, TempFolder&) {}, "PASS"},
        {"detector 0.6 dB off",
         [](Opt003Bench& b, option003::Opt003Runner&, TempFolder&) {
             b.bench.bench.signalModel().truth().detectorFaultDb = 0.6;
         },
         "FAIL"},
        // A measurement that gave no reading ran and failed; the pass is complete.
        {"no reading at a point",
         [](Opt003Bench& b, option003::Opt003Runner&, TempFolder&) {
             // Only the 40th matching query gets this reply, so the readings around it stay normal
             // and the single bad one has to give FAIL rather than INCOMPLETE.
             b.bench.bench.setFault(kTestSetAddress, {.kind = sim::FaultKind::GivenReply,
                                                      .header = "FETCh:DAP?",
                                                      .nth = 40,
                                                      .times = 1,
                                                      .text = "1,9.91E+37"});
         },
         "FAIL"},
        {"table unreadable",
         [](Opt003Bench& b, option003::Opt003Runner&, TempFolder& folder) {
             std::filesystem::create_directories(folder.path() / "Scripts");
             // The whole folder is copied first so that the other tables stay readable. Copying
             // after the write below would overwrite the damaged table.
             std::filesystem::copy(runtimeDataFolder() / "Scripts", folder.path() / "Scripts",
                                   std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
             folder.write("Scripts/opt003fdpower.csv", "Fast Detector Power Accuracy,,,\r\n450,-5,low,0.2\r\n");
             b.context.programFolder = folder.path();
         },
         "INCOMPLETE"},
        {"aborted while held",
         [](Opt003Bench& b, option003::Opt003Runner& runner, TempFolder&) {
             b.bench.bench.signalModel().truth().detectorFaultDb = 0.6;
             b.controls.stopOnFailure = true;
             // The detector fault makes a point fail, stopOnFailure then sets paused, and the next
             // pump aborts. Without the paused check the abort would come before any failure was
             // held.
             b.bench.clock.onPump([&b, &runner] {
                 if (b.controls.paused)
                     runner.AbortClicked();
             });
         },
         "ABORTED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Opt003Bench b;
        TempFolder data;
        TempFolder program;
        // The bench's own runner has no record settings, hence this one. It exists before arrange
        // is called, so a changed programFolder counts only because the runner works from the
        // bench's context.
        option003::Opt003Runner runner({b.context, b.flags, decemberThirteenth,
                                        results::RunRecordSettings{data.path(), BenchStandards(), decemberThirteenth}},
                                       b.view, b.controls);
        c.arrange(b, runner, program);
        b.controls.selected = {};
        b.controls.selected[1] = b.controls.selected[3] = true;
        runner.RunTests();

        const results::RunRecordHistory history = results::ReadRunRecords(data.path(), "US44010123");
        ASSERT_TRUE(history.errors.empty()) << testing::PrintToString(history.errors);
        ASSERT_EQ(history.records.size(), 1u);
        const results::RunRecord& record = history.records[0];
        // The run's end says the same, and names the record.
        ASSERT_EQ(b.flags.RunEnds.size(), 1u);
        EXPECT_EQ(b.flags.RunEnds[0].verdict, c.verdict);
        ASSERT_TRUE(b.flags.RunEnds[0].record.has_value());
        EXPECT_EQ(b.flags.RunEnds[0].record->parent_path(), data.path() / "Calibration records" / "US44010123");
        EXPECT_EQ(record.kind, results::RunKind::Option003);
        EXPECT_EQ(record.verdict, c.verdict);
        EXPECT_EQ(record.instruments.testSetSerial, "US44010123");
        // Holds for cut-short passes too: a "Not run" line is a failing line, so it needs its own
        // FAIL point in the record.
        ASSERT_EQ(record.points.size(), b.measurementLines().size());
        EXPECT_EQ(static_cast<std::size_t>(std::count_if(record.points.begin(), record.points.end(),
                                                         [](const results::RunPoint& p) { return p.verdict == "FAIL"; })),
                  b.failingLines().size());
        for (const results::RunPoint& p : record.points)
            EXPECT_TRUE(p.group == option003::TestNames[1] || p.group == option003::TestNames[3]) << p.group;
        // No command was refused, so a FAIL comes from the arranged fault and not from a command
        // the test set didn't know.
        EXPECT_TRUE(b.bench.rejected().empty()) << testing::PrintToString(b.bench.rejected());
    }
}

// A standard past its due date: "No" stops the run before anything is measured, with no record;
// its end says why.
TEST(Opt003Record, AStandardPastItsDueDateStopsTheRunWhenTheEngineerSaysSo)
{
    Opt003Bench b;
    TempFolder data;
    std::vector<platform::StandardSetting> standards = BenchStandards();
    // Twelve days before the run's date of 13 December; the other standards keep their dates.
    standards[0].dueDate = "2026-12-01";
    option003::Opt003Runner runner({b.context, b.flags, decemberThirteenth,
                                    results::RunRecordSettings{data.path(), standards, decemberThirteenth}},
                                   b.view, b.controls);
    // Queued ahead of the run, because the question comes up inside RunTests.
    b.bench.prompter.queue(platform::Answer::No);
    b.controls.selected = {};
    b.controls.selected[1] = true;
    runner.RunTests();
    EXPECT_TRUE(b.measurementLines().empty());
    EXPECT_TRUE(results::ReadRunRecords(data.path(), "US44010123").records.empty());
    EXPECT_EQ(b.view.statuses.back(), shell::kStatusStopped);
    const platform::RunEnd end{"Option 003 verification", "ABORTED", {}, {}, results::kStoppedOverAStandard};
    // Comparing the whole list also proves that the stopped run reported exactly one end.
    EXPECT_EQ(b.flags.RunEnds, std::vector<platform::RunEnd>{end});
    EXPECT_EQ(b.view.runEnds.back(), end);
}

}  // namespace
