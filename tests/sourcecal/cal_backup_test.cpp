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
    BackupBench() : testSet(&addUncalibratedBench()) { original = active(kFile); }

    sourcecal::CalBackupSettings settings() { return {folder.path(), "US/4411 0021", [] { return DecemberThirteenth(9, 5, 7); }}; }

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
        s.backup = settings();
        const sourcecal::CalFrequencies frequencies = sourcecal::ReadCalFreqs(runtimeDataFolder()).table;
        sourcecal::CalibrationRun run(s, window, frequencies);
        return run.RunCalibration(1, kRfInOut);
    }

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
    for (const Answer answer : {Answer::Yes, Answer::No}) {
        SCOPED_TRACE(answer == Answer::Yes ? "Yes" : "No");
        BackupBench b;
        b.t.bench.signalModel().truth().deadAttenuatorColumn = 3;
        b.t.prompter.queue(answer);
        ASSERT_EQ(b.calibrate(), RunOutcome::Aborted);

        const std::vector<std::filesystem::path> files = b.backups();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files.front().filename(), "US_4411_0021-" + kFile + "-20261213-090507.calbak");
        const sourcecal::GenericRead read = sourcecal::ReadLevelLossGeneric(files.front());
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(read.table.rows, b.original.size());
        for (std::size_t r = 0; r < read.table.rows; ++r) {
            for (std::size_t c = 0; c < read.table.columns; ++c)
                EXPECT_NEAR(read.table.at(r, c), b.original[r][c], 1e-6) << r << "," << c;
        }

        const auto question = std::find_if(b.t.prompter.shown().begin(), b.t.prompter.shown().end(),
                                           [](const auto& s) { return s.prompt.title == "Question"; });
        ASSERT_NE(question, b.t.prompter.shown().end()) << testing::PrintToString(b.t.promptTexts());
        EXPECT_NE(question->prompt.text.find(files.front().string()), std::string::npos);
        if (answer == Answer::Yes) {
            EXPECT_EQ(b.active(kFile), b.original);
            EXPECT_EQ(b.stored(kFile), b.original);
        } else {
            EXPECT_NE(b.active(kFile), b.original);
        }
        EXPECT_TRUE(b.correctionOn(1));
        EXPECT_TRUE(b.t.rejected().empty()) << testing::PrintToString(b.t.rejected());
    }
}

TEST(CalBackup, CompletedCalibrationKeepsItsBackupAndAsksNothing)
{
    BackupBench b;
    ASSERT_EQ(b.calibrate(), RunOutcome::Completed) << testing::PrintToString(b.t.promptTexts());
    EXPECT_TRUE(b.t.prompter.shown().empty()) << testing::PrintToString(b.t.promptTexts());
    EXPECT_EQ(b.backups().size(), 1u);
    EXPECT_NE(b.active(kFile), b.original);
    EXPECT_TRUE(b.t.rejected().empty()) << testing::PrintToString(b.t.rejected());
}

// No backup, no write: a file that cannot be read back is left alone.
TEST(CalBackup, UnreadableFileIsNotWritten)
{
    BackupBench b;
    b.t.bench.setFault(kTestSetAddress, {.kind = sim::FaultKind::Garbage, .header = "pl13:cal:data?", .nth = 7, .times = 1});
    EXPECT_EQ(b.calibrate(), RunOutcome::Stopped);
    ASSERT_FALSE(b.t.prompter.shown().empty());
    EXPECT_EQ(b.t.prompter.shown().back().prompt.text,
              "The calibration file " + kFile +
                  " was not touched: its contents could not be read from the test set. Nothing was written into the "
                  "test set.");
    EXPECT_TRUE(b.backups().empty());
    EXPECT_EQ(b.active(kFile), b.original);
    EXPECT_TRUE(b.correctionOn(1));
}

// The installer saves each file before writing it; a write cut off half-way can be undone.
TEST(CalBackup, InstallerWriteCutOffIsUndone)
{
    BackupBench b;
    sourcecal::CalFileTransfer transfer(b.t.gpib, b.t.clock, b.t.prompter);
    sourcecal::CalibrationFileRestore restore(transfer, b.t.prompter, b.t.clock, runtimeDataFolder(),
                                              CalBackup(b.t.gpib, b.t.prompter, b.settings()));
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
