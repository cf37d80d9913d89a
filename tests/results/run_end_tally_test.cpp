#include "results/run_end_tally.h"

#include <gtest/gtest.h>

namespace {

using platform::RunEnd;
using results::RunEndTally;
using results::RunKind;

// How an unsaved report is told of: in the window, where it can still be saved, and on the
// selector's line, read once the window has gone.
constexpr const char* kUnsaved = "The report is not saved (File > Save Current Results).";
constexpr const char* kNotSaved = "The report was not saved.";

// The verdict of a run is that of all its passes: the worst of them.
struct PassesCase {
    std::vector<const char*> passes;
    const char* verdict;
    std::string notePrefix;  // what the note says before the report's state
};

class RunOfPasses : public testing::TestWithParam<PassesCase> {};

TEST_P(RunOfPasses, EndsWithTheWorstVerdictOfItsPasses)
{
    std::vector<RunEnd> selector;
    RunEndTally tally(RunKind::PowerMeterVerification, selector);
    tally.begin();
    int n = 0;
    for (const char* verdict : GetParam().passes)
        tally.passEnded(verdict, "/data/records/pass" + std::to_string(++n) + ".json");
    tally.end();
    const RunEnd expected{"Power meter verification",
                          GetParam().verdict,
                          {},
                          "/data/records/pass" + std::to_string(n) + ".json",
                          GetParam().notePrefix + kUnsaved};
    EXPECT_EQ(tally.ended(), expected);
    RunEnd line = expected;
    line.note = GetParam().notePrefix + kNotSaved;
    ASSERT_EQ(selector.size(), 1u);
    EXPECT_EQ(selector[0], line);
}

const std::string kLast = " (the report and record named are the last pass's). ";

INSTANTIATE_TEST_SUITE_P(
    Verdicts, RunOfPasses,
    testing::Values(PassesCase{{"PASS"}, "PASS", ""}, PassesCase{{"FAIL"}, "FAIL", ""},
                    PassesCase{{"PASS", "PASS"}, "PASS", "2 passes: 2 PASS" + kLast},
                    PassesCase{{"PASS", "FAIL", "PASS"}, "FAIL", "3 passes: 2 PASS, 1 FAIL" + kLast},
                    PassesCase{{"FAIL", "INCOMPLETE", "PASS"}, "INCOMPLETE", "3 passes: 1 PASS, 1 FAIL, 1 INCOMPLETE" + kLast},
                    PassesCase{{"PASS", "ABORTED"}, "ABORTED", "2 passes: 1 PASS, 1 ABORTED" + kLast},
                    PassesCase{{"ABORTED", "FAIL", "INCOMPLETE"}, "ABORTED", "3 passes: 1 FAIL, 1 INCOMPLETE, 1 ABORTED" + kLast}));

// A run stopped after its passes passed, or before any, never reads as passed; one that ended with
// nothing to judge is incomplete. Only a run with a report is told how to save it.
TEST(RunEndTally, ARunEndedShortIsNeverAPass)
{
    std::vector<RunEnd> selector;
    RunEndTally tally(RunKind::Option003, selector);
    tally.begin();
    tally.passEnded("PASS", std::nullopt);
    tally.endedShort("ABORTED");
    tally.end();
    EXPECT_EQ(selector.back(), (RunEnd{"Option 003 verification", "ABORTED", {}, {}, kNotSaved}));
    EXPECT_EQ(tally.ended()->note, kUnsaved);

    tally.begin();
    EXPECT_EQ(tally.ended(), std::nullopt);
    tally.endedShort("ABORTED", "Stopped before it began.");
    tally.endedShort("INCOMPLETE", "And more.");
    tally.end();
    EXPECT_EQ(selector.back(),
              (RunEnd{"Option 003 verification", "ABORTED", {}, {}, "Stopped before it began. And more."}));

    tally.begin();
    tally.end();
    EXPECT_EQ(selector.back(), (RunEnd{"Option 003 verification", "INCOMPLETE", {}, {}, ""}));
    EXPECT_EQ(selector.size(), 3u);
}

// The report saved by Save All in the last pass is named; one saved after the run ended names it
// too, on the window's end and on the selector's line.
TEST(RunEndTally, NamesTheReportSavedDuringOrAfterTheRun)
{
    std::vector<RunEnd> selector{{"Calibration", "PASS"}};
    RunEndTally tally(RunKind::PowerMeterVerification, selector);
    tally.begin();
    tally.passEnded("PASS", "/r/1.json");
    tally.reportSaved("/data/US1-001.txt");
    tally.passEnded("PASS", "/r/2.json");  // its report not saved
    tally.end();
    ASSERT_EQ(selector.size(), 2u);
    EXPECT_EQ(selector[1].report, std::nullopt);
    EXPECT_NE(selector[1].note.find(kNotSaved), std::string::npos);
    tally.reportSaved("/data/US1-002.txt");
    EXPECT_EQ(selector[1].report, "/data/US1-002.txt");

    tally.begin();
    tally.passEnded("FAIL", "/r/3.json");
    tally.end();
    EXPECT_EQ(selector[2].note, kNotSaved);
    tally.reportSaved("/data/US1-003.txt");
    const RunEnd saved{"Power meter verification", "FAIL", "/data/US1-003.txt", "/r/3.json", ""};
    EXPECT_EQ(selector[2], saved);
    EXPECT_EQ(tally.ended(), saved);
    EXPECT_EQ(selector[1].report, "/data/US1-002.txt");
    EXPECT_EQ(selector[0], (RunEnd{"Calibration", "PASS"}));

    // A run without a pass names nothing of the last one's.
    tally.begin();
    tally.endedShort("ABORTED");
    tally.end();
    EXPECT_EQ(selector[3], (RunEnd{"Power meter verification", "ABORTED"}));

    // The selector's lines cleared meanwhile (the next Begin Testing), and those of the runs after
    // it, are left alone.
    for (const std::size_t others : {0, 3, 4}) {
        selector.assign(others, RunEnd{"Calibration", "FAIL"});
        tally.reportSaved("/data/US1-004.txt");
        tally.leftInstrument("The test set was left in the CDMA 2000 Mobile Test application.");
        EXPECT_EQ(selector, std::vector<RunEnd>(others, RunEnd{"Calibration", "FAIL"}));
    }
    EXPECT_EQ(tally.ended()->report, "/data/US1-004.txt");
}

// What the run left the instrument in is on the selector's line; the window whose caption says it
// already can leave it out. A window that closes without a run says it on a line of its own.
TEST(RunEndTally, SaysWhatTheInstrumentWasLeftIn)
{
    std::vector<RunEnd> selector;
    RunEndTally tally(RunKind::Option003, selector);
    tally.leftInstrument("The test set was left in the CDMA 2000 Mobile Test application.");
    ASSERT_EQ(selector.size(), 1u);
    EXPECT_EQ(selector[0],
              (RunEnd{"Option 003 verification",
                      "INCOMPLETE",
                      {},
                      {},
                      "No test was run. The test set was left in the CDMA 2000 Mobile Test application."}));
    EXPECT_EQ(tally.ended(), std::nullopt);

    tally.begin();
    tally.passEnded("PASS", "/r/1.json");
    tally.end("The test set is restarting with WCDMA Mobile Test.");
    ASSERT_EQ(selector.size(), 2u);
    EXPECT_EQ(selector[1].note, "The test set is restarting with WCDMA Mobile Test. " + std::string(kNotSaved));
    EXPECT_EQ(tally.ended(false)->note, kUnsaved);
    tally.leftInstrument("The test set was left in the WCDMA Mobile Test application.");
    ASSERT_EQ(selector.size(), 2u);
    EXPECT_EQ(selector[1].note, "The test set was left in the WCDMA Mobile Test application. " + std::string(kNotSaved));
    EXPECT_EQ(tally.ended()->note, "The test set was left in the WCDMA Mobile Test application. " + std::string(kUnsaved));
}

}  // namespace
