#include "recording_wait_display.h"
#include "sim/calibration_files.h"
#include "sim/t530.h"
#include "source_cal_bench.h"
#include "sourcecal/generic_data.h"
#include "sourcecal/restore.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace testing_support;
using platform::Answer;
using sourcecal::CalBackup;
using sourcecal::kRfInOut;
using sourcecal::RunOutcome;

const std::string kFile = "rfsrc1_level_sys_loss";

// A calibration bench whose test set holds generic level-loss data, with backups kept in a
// temporary data folder.
struct BackupBench : SourceCalBench {
    // The flag chooses between firmware that answers the calibration file queries and firmware
    // that rejects them. The lambda copies it into the test set's configuration.
    explicit BackupBench(bool answersCalFileQueries = true)
        : testSet(&addUncalibratedBench(4, [=](sim::T530Config& c) { c.answersCalFileQueries = answersCalFileQueries; }))
    {
        // Taken once the test set holds its generic data and before anything is calibrated; later
        // comparisons rely on this moment.
        original = active(kFile);
    }

    // The serial number contains a slash and a blank on purpose, to show how they are replaced in
    // the file name. The fixed time makes that name predictable.
    sourcecal::CalBackupSettings settings() { return {folder.path(), "US/4411 0021", [] { return DecemberThirteenth(9, 5, 7); }}; }

    // Returns a copy, so a result kept in a variable does not change with later writes.
    std::vector<std::vector<double>> active(const std::string& name) const
    {
        return testSet->calibrationFiles().active(name).rows;
    }
    std::vector<std::vector<double>> stored(const std::string& name) const
    {
        return testSet->calibrationFiles().stored(name).rows;
    }

    RunOutcome calibrate()
    {
        sourcecal::SourceCalServices s = services();
        // Points the run's backups at the temporary folder, where backups() counts them.
        s.backup = settings();
        const sourcecal::CalFrequencies frequencies = sourcecal::ReadCalFreqs(runtimeDataFolder()).table;
        sourcecal::CalibrationRun run(s, window, frequencies);
        return run.RunCalibration(1, kRfInOut);
    }

    // Lists everything in the folder, in no guaranteed order; the tests therefore check for a
    // single entry before using the first.
    std::vector<std::filesystem::path> backups() const
    {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            files.push_back(entry.path());
        return files;
    }

    TempFolder folder;
    sim::T530* testSet;
    FakeRunWindow window;
    std::vector<std::vector<double>> original;
};

// A calibration whose verification fails after the new factors are in: what the test set had
// before was saved, can be read back as a generic file, and is written back when the user says so.
TEST(CalBackup, FailedCalibrationOffersThePreviousContentsBack)
{
    // Each answer gets its own bench, because the first round leaves the calibration data changed
    // or rewritten.
    for (const Answer answer : {Answer::Yes, Answer::No}) {
        SCOPED_TRACE(answer == Answer::Yes ? "Yes" : "No");
        BackupBench b;
        // The fault lies in the simulated hardware, not in a command, so the run fails its
        // verification while rejected() stays empty.
        b.t.bench.signalModel().truth().deadAttenuatorColumn = 3;
        b.t.prompter.queue(answer);
        // The outcome is Aborted for both answers: writing the old contents back does not turn a
        // failed run into a completed one.
        ASSERT_EQ(b.calibrate(), RunOutcome::Aborted);

        const std::vector<std::filesystem::path> files = b.backups();
        ASSERT_EQ(files.size(), 1u);
        // The slash and the blank of "US/4411 0021" both become underscores, and 13 December 2026,
        // 09:05:07 becomes 20261213-090507.
        EXPECT_EQ(files.front().filename(), "US_4411_0021-" + kFile + "-20261213-090507.calbak");
        const sourcecal::GenericRead read = sourcecal::ReadLevelLossGeneric(files.front());
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(read.table.rows, b.original.size());
        for (std::size_t r = 0; r < read.table.rows; ++r) {
            for (std::size_t c = 0; c < read.table.columns; ++c)
                EXPECT_NEAR(read.table.at(r, c), b.original[r][c], 1e-6) << r << "," << c;
        }

        // Searched by title, since other prompts may be shown in the same run.
        const auto question = std::find_if(b.t.prompter.shown().begin(), b.t.prompter.shown().end(),
                                           [](const auto& s) { return s.prompt.title == "Question"; });
        ASSERT_NE(question, b.t.prompter.shown().end()) << testing::PrintToString(b.t.promptTexts());
        EXPECT_NE(question->prompt.text.find(files.front().string()), std::string::npos);
        if (answer == Answer::Yes) {
            // Compared exactly, without a tolerance: the cells written back must have the very
            // values they had before.
            EXPECT_EQ(b.active(kFile), b.original);
            // The stored copy must match too, otherwise a restart could bring back something other
            // than the restored data.
            EXPECT_EQ(b.stored(kFile), b.original);
        } else {
            EXPECT_NE(b.active(kFile), b.original);
        }
        // Whatever the answer, the run must leave the source's correction switched on.
        EXPECT_TRUE(b.correctionOn(1));
        EXPECT_TRUE(b.t.rejected().empty()) << testing::PrintToString(b.t.rejected());
    }
}

// Abort pressed while the new factors are checked lets the run measure to its end, which is no
// end: the file it wrote is offered back as after a failure, and the run is not passed.
TEST(CalBackup, AbortDuringTheCheckOffersThePreviousContentsBack)
{
    BackupBench b;
    b.window.onCaption = [&b](const std::string& caption) {
        if (caption == "Checking the Cal Factors with the power meter")
            b.flags.RunAborted = true;
    };
    b.t.prompter.queue(Answer::Yes);
    EXPECT_EQ(b.calibrate(), RunOutcome::Completed);
    ASSERT_EQ(b.t.prompter.shown().size(), 2u) << testing::PrintToString(b.t.promptTexts());
    EXPECT_EQ(b.t.prompter.shown()[0].prompt.text.rfind("The calibration of " + kFile + " did not finish.", 0), 0u);
    EXPECT_EQ(b.active(kFile), b.original);
    EXPECT_EQ(b.window.runEnd.rfind("Calibration of RF Source 1, RF IN/OUT: ABORTED.", 0), 0u) << b.window.runEnd;
    EXPECT_TRUE(b.t.rejected().empty()) << testing::PrintToString(b.t.rejected());
}

TEST(CalBackup, CompletedCalibrationKeepsItsBackupAndAsksNothing)
{
    BackupBench b;
    ASSERT_EQ(b.calibrate(), RunOutcome::Completed) << testing::PrintToString(b.t.promptTexts());
    EXPECT_TRUE(b.t.prompter.shown().empty()) << testing::PrintToString(b.t.promptTexts());
    // Success does not delete the backup; it stays available after the run.
    EXPECT_EQ(b.backups().size(), 1u);
    EXPECT_NE(b.active(kFile), b.original);
    EXPECT_TRUE(b.t.rejected().empty()) << testing::PrintToString(b.t.rejected());
}

// A file whose contents cannot be read back (a garbled cell, or firmware that does not know the
// file queries): the user is told why and decides. No leaves the file alone; Yes calibrates
// without a backup.
TEST(CalBackup, UnreadableFileAsksWhetherToGoOnWithoutABackup)
{
    struct Case {
        const char* name;
        bool answersCalFileQueries;
        Answer answer;
        RunOutcome outcome;
        // A fragment of the reason that the question must contain, not its whole text.
        std::string why;
        std::vector<std::string> rejected;
    };
    // The fault below garbles the 7th cell query. Cells are read along the row from column 0, so
    // the 7th is row 0, column 6.
    const std::string garbled = "for the cell '" + kFile + "',0,6";
    const std::string rowQuery = kTestSetAddress + ": pl13:cal:file:max:row? '" + kFile + "'";
    const std::string unknown = "the test set does not answer \"pl13:cal:file:max:row? '" + kFile + "'\"";
    const Case cases[] = {
        {"GarbledCellNo", true, Answer::No, RunOutcome::Stopped, garbled, {}},
        {"GarbledCellYes", true, Answer::Yes, RunOutcome::Completed, garbled, {}},
        {"OldFirmwareNo", false, Answer::No, RunOutcome::Stopped, unknown, {rowQuery}},
        {"OldFirmwareYes", false, Answer::Yes, RunOutcome::Completed, unknown, {rowQuery}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackupBench b(c.answersCalFileQueries);
        // Set in all four cases, but with old firmware the refused row query comes first and is
        // the reason shown.
        b.t.bench.setFault(kTestSetAddress,
                           {.kind = sim::FaultKind::Garbage, .header = "pl13:cal:data?", .nth = 7, .times = 1});
        b.t.prompter.queue(c.answer);
        EXPECT_EQ(b.calibrate(), c.outcome);
        ASSERT_FALSE(b.t.prompter.shown().empty());
        const platform::Prompt& question = b.t.prompter.shown().front().prompt;
        EXPECT_EQ(question.buttons, platform::Buttons::YesNo);
        // Searching backwards from position 0 can only match at the start, so this tests how the
        // text begins.
        EXPECT_EQ(question.text.rfind("No backup of the calibration file " + kFile + " could be taken: ", 0), 0u)
            << question.text;
        EXPECT_NE(question.text.find(c.why), std::string::npos) << question.text;
        // The six cells read before the garbled one must not leave a partial file behind.
        EXPECT_TRUE(b.backups().empty());
        if (c.answer == Answer::No)
            EXPECT_EQ(b.active(kFile), b.original);
        else
            EXPECT_NE(b.active(kFile), b.original);
        EXPECT_TRUE(b.correctionOn(1));
        std::vector<std::string> rejected = b.t.rejected();
        // Cuts off the error code and text that follow the command. An entry without that suffix
        // stays whole, as substr then runs to the end.
        for (std::string& r : rejected)
            r = r.substr(0, r.find(" (-113"));
        EXPECT_EQ(rejected, c.rejected);
    }
}

// The backup reads each cell with one query: the file's error queue is read once at the end. The
// seconds that takes show as the reading's progress.
TEST(CalBackup, EachCellCostsOneQuery)
{
    BackupBench b;
    testing_support::RecordingWaitDisplay display;
    b.t.clock.showWaitsOn(&display);
    CalBackup backup(b.t.gpib, b.t.prompter, b.t.clock, b.settings());
    const std::int64_t start = b.t.clock.nowMs();
    ASSERT_TRUE(backup.Save(kFile, 13));
    ASSERT_EQ(display.shown.size(), 1u);
    EXPECT_EQ(display.shown[0].purpose, "Reading the calibration file " + kFile + " for its backup");
    // The pace of its first second foretells the rest, to within a tenth.
    const double tookMs = static_cast<double>(b.t.clock.nowMs() - start);
    EXPECT_NEAR(static_cast<double>(display.shown[0].totalMs), tookMs, tookMs / 10);
    EXPECT_EQ(display.open, 0);
    const std::size_t cells = b.original.size() * 13;
    const std::vector<std::string> writes = b.t.writes(kTestSetAddress);
    // Two probes with their "*cls", the cells, and the error queue read with the layer's check.
    EXPECT_EQ(writes.size(), 4 + cells + 3) << testing::PrintToString(writes);
    ASSERT_EQ(backup.saved().size(), 1u);
    EXPECT_EQ(backup.saved().front().table.values.size(), cells);
}

// The installer saves each file before writing it; a write cut off half-way can be undone.
TEST(CalBackup, InstallerWriteCutOffIsUndone)
{
    BackupBench b;
    sourcecal::CalFileTransfer transfer(b.t.gpib, b.t.clock, b.t.prompter);
    sourcecal::CalibrationFileRestore restore(transfer, b.t.prompter, b.t.clock, runtimeDataFolder(),
                                              CalBackup(b.t.gpib, b.t.prompter, b.t.clock, b.settings()));
    b.t.bench.setFault(kTestSetAddress,
                       {.kind = sim::FaultKind::WriteTimeout, .header = "pl13:cal:data", .nth = 40, .times = 1});
    b.t.prompter.queue(Answer::Yes);
    struct : sourcecal::RestoreView {
        void setCaption(const std::string&) override {}
        void addFileLine(const std::string&) override {}
    } view;
    restore.RestoreLevelCalFile(view, 1);
    EXPECT_EQ(b.active(kFile), b.original);
    EXPECT_EQ(b.stored(kFile), b.original);
    EXPECT_EQ(b.backups().size(), 1u);
    EXPECT_TRUE(std::any_of(b.t.prompter.shown().begin(), b.t.prompter.shown().end(),
                            [](const auto& s) { return s.prompt.title == "Question"; }));
}

}  // namespace
