/*
 * Checks what a verification leaves on disk when record keeping is on, by running it on the
 * simulated bench and reading the records back. The first test drives one pass to each kind of
 * ending and compares the stored record with the run's end and with what the view was told. The
 * second refuses an overdue standard and expects no record. Both fix the clock to the same
 * morning, because the due dates are judged against it.
 */
#include "pm_bench.h"
#include "results/run_record.h"
#include "results/run_recording.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace testing_support;

// Wrapped without parameters because the record settings take a clock they can call with no
// arguments.
std::tm decemberThirteenth()
{
    return DecemberThirteenth(9, 0, 0);
}

std::vector<results::RunRecord> runRecords(const std::filesystem::path& dataFolder)
{
    const results::RunRecordHistory history = results::ReadRunRecords(dataFolder, "US44010123");
    // Not an ASSERT, which needs a function returning void; an unreadable record still fails the
    // test while the readable ones are returned.
    EXPECT_TRUE(history.errors.empty()) << testing::PrintToString(history.errors);
    return history.records;
}

// Each pass leaves a record: every measurement with its judgement, and the pass's verdict however
// it ended.
TEST(PowerMeterRecord, EveryPassLeavesItsMeasurementsAndVerdict)
{
    struct Case {
        const char* name;
        std::function<void(PmBench&)> arrange;
        const char* verdict;
        std::size_t points;
        std::size_t failed;
    };
    // A healthy pass makes two measurements at each of nine frequencies, hence 18. The receiver
    // fault acts only above 1.5 GHz, so it fails the three test set readings at 1930, 1960 and
    // 1990 MHz.
    const Case cases[] = {
        {"healthy", [](PmBench&) {}, "PASS", 18, 0},
        {"receiver 1.5 dB high", [](PmBench& b) { b.t.bench.signalModel().truth().receiverFaultDb = 1.5; }, "FAIL", 18, 3},
        {"meter silent",
         [](PmBench& b) {
             // The second read gets no answer: the first frequency has given its two points, and
             // the invalid one at the second frequency is the third and last.
             b.t.bench.setFault(kPowerMeterAddress, {.kind = sim::FaultKind::NoReply, .header = "read?", .nth = 2, .times = 1});
         },
         "INCOMPLETE", 3, 1},
        {"back in the setup window", [](PmBench& b) { b.view.backAtMessage = true; }, "ABORTED", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PmBench b;
        // Records are off unless set, and run() passes the settings on, so this has to come before
        // it.
        b.records = results::RunRecordSettings{b.data.path(), BenchStandards(), decemberThirteenth};
        c.arrange(b);
        b.run();
        const std::vector<results::RunRecord> records = runRecords(b.data.path());
        ASSERT_EQ(records.size(), 1u);
        const results::RunRecord& record = records[0];
        // The run's end says the same, and names the record it left.
        ASSERT_EQ(b.flags.RunEnds.size(), 1u);
        const platform::RunEnd& end = b.flags.RunEnds[0];
        EXPECT_EQ(end.verdict, c.verdict);
        // Must stop the case here if no record was named, since the lines below dereference it.
        ASSERT_TRUE(end.record.has_value());
        EXPECT_EQ(end.record->parent_path(), b.data.path() / "Calibration records" / "US44010123");
        EXPECT_TRUE(std::filesystem::exists(*end.record));
        ASSERT_TRUE(b.view.runEnds.back().has_value());
        EXPECT_EQ(b.view.runEnds.back()->record, end.record);
        EXPECT_EQ(record.kind, results::RunKind::PowerMeterVerification);
        EXPECT_EQ(record.verdict, c.verdict);
        EXPECT_EQ(record.instruments.testSetSerial, "US44010123");
        EXPECT_EQ(record.instruments.powerMeter, kPowerMeterIdentity);
        EXPECT_EQ(record.instruments.generator, kGeneratorIdentity);
        EXPECT_EQ(record.instruments.testSetOptions, b.t.record.TestSetOptions);
        // The equality above would also hold if both texts were empty; this shows that the options
        // were really read.
        EXPECT_NE(record.instruments.testSetOptions.find("RF Source 2"), std::string::npos);
        ASSERT_EQ(record.standards.size(), 3u);
        for (const results::StandardUse& use : record.standards)
            EXPECT_EQ(use.status, "In date") << use.role;
        ASSERT_EQ(record.points.size(), c.points);
        EXPECT_EQ(static_cast<std::size_t>(std::count_if(record.points.begin(), record.points.end(),
                                                         [](const results::RunPoint& p) { return p.verdict == "FAIL"; })),
                  c.failed);
        for (const results::RunPoint& p : record.points) {
            EXPECT_FALSE(p.group.empty()) << p.name;
            // Limits are checked only for passing points with a reading, as an invalid measurement
            // may have none. A missing limit leaves that side open.
            if (p.reading && p.verdict == "PASS") {
                EXPECT_TRUE(!p.lower || *p.reading >= *p.lower) << p.name;
                EXPECT_TRUE(!p.upper || *p.reading <= *p.upper) << p.name;
            }
        }
        // Only the silent meter may bring up a prompt; every other ending has to come about
        // without one.
        EXPECT_TRUE(b.t.prompter.shown().empty() || std::string(c.name) == "meter silent")
            << testing::PrintToString(b.t.promptTexts());
    }
}

// A standard past its due date is named before the first command of the script; "No" stops the run
// with nothing measured and no record.
TEST(PowerMeterRecord, AStandardPastItsDueDateStopsTheRunWhenTheEngineerSaysSo)
{
    PmBench b;
    std::vector<platform::StandardSetting> standards = BenchStandards();
    // Twelve days before the bench's date of 13 December 2026. The first standard is the power
    // meter, as the prompt's text shows.
    standards[0].dueDate = "2026-12-01";
    b.records = results::RunRecordSettings{b.data.path(), standards, decemberThirteenth};
    // Without a queued answer the prompter would press the first button, and the run would not be
    // refused.
    b.t.prompter.queue(platform::Answer::No);
    // A run that passes returns Stopped as well, so the checks below are what prove that nothing
    // was measured.
    EXPECT_EQ(b.run(), powermeter::PowerMeterRun::RunEnd::Stopped);
    ASSERT_EQ(b.t.prompter.shown().size(), 1u);
    EXPECT_NE(b.t.prompter.lastText().find("Power meter VP4418 MY41001234: calibration was due 2026-12-01"),
              std::string::npos);
    EXPECT_EQ(b.flags.PowerMeterVerifyStatus, "FAIL");
    EXPECT_TRUE(b.rows("TX power error").empty());
    EXPECT_TRUE(runRecords(b.data.path()).empty());
    // Both paths stay empty: there is no report or record to point to, and the reason takes their
    // place. The verdict is ABORTED although the status flag reads FAIL.
    EXPECT_EQ(b.flags.RunEnds, (std::vector<platform::RunEnd>{
                                   {"Power meter verification", "ABORTED", {}, {}, results::kStoppedOverAStandard}}));
    EXPECT_EQ(b.t.ask(kGeneratorAddress, "outp:stat?"), "0");
}

}  // namespace
