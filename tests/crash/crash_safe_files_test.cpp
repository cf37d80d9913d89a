// Every kind of file the programs write, stopped at each of its write steps: by a crash (the
// writing process killed there) and by a full disk (the step failing). Whatever the step, every
// file and line written before is intact, and the file being written is either as it was or whole
// as the write meant it: never half-written, never lost.
#include "case_name.h"
#include "powermeter/pass_fail_log.h"
#include "platform/text_file.h"
#include "results/file_saver.h"
#include "results/report_actions.h"
#include "sample_report.h"
#include "source_cal_bench.h"
#include "sourcecal/cal_backup.h"
#include "sourcecal/calibration_record.h"
#include "sourcecal/verification_run.h"
#include "temp_folder.h"
#include "write_step_faults.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

using namespace testing_support;

constexpr const char* kSerial = "US44010123";

// A bench and a data folder for one try; every try starts from a fresh one.
struct Desk : SourceCalBench {
    Desk() { addStandardBench(4); }

    std::filesystem::path data() const { return folder.path() / "data"; }

    TempFolder folder;
    std::optional<powermeter::PassFailLog> log;
    std::string savedReport;  // the file name of a report saved before
    FakeRunWindow window;
};

struct Writer {
    const char* name;
    std::function<void(Desk&)> before;  // what the folder holds before: earlier files and lines
    std::function<void(Desk&)> write;   // the write stopped at each of its steps
    // The write appends to a file in several whole pieces (the verification report: its heading
    // when the run starts, the results when it ends): stopped between them, the file holds the
    // pieces written so far, each whole, ending with a line end.
    bool appendsInPieces = false;
};

void PrintTo(const Writer& writer, std::ostream* out)
{
    *out << writer.name;
}

// The files under the folder and their contents, and how many temporaries of unfinished writes lie
// beside them (hidden files named ".<name>.saving-..."; never taken for a file of the program).
struct Snapshot {
    std::map<std::string, std::string> files;
    int temporaries = 0;
};

Snapshot snapshot(const std::filesystem::path& folder)
{
    Snapshot taken;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        const std::string name = std::filesystem::relative(entry.path(), folder).string();
        if (entry.path().filename().string().find(".saving-") != std::string::npos) {
            ++taken.temporaries;
            continue;
        }
        platform::ReadWholeFile(entry.path(), &taken.files[name]);
    }
    return taken;
}

bool wholePiecesOf(const std::string& now, const std::string& before, const std::string& after)
{
    return now.starts_with(before) && after.starts_with(now) && now.ends_with("\n");
}

// Every file of `before` is there as it was or as the write left it (or, written in pieces, with
// the whole pieces so far); every other file is one the whole write makes, whole.
void expectNothingLostOrHalfWritten(const Snapshot& now, const Snapshot& before, const Snapshot& after,
                                    bool appendsInPieces)
{
    for (const auto& [name, contents] : before.files) {
        const auto found = now.files.find(name);
        ASSERT_NE(found, now.files.end()) << name << " was lost";
        const auto written = after.files.find(name);
        const bool asWritten = written != after.files.end() &&
                               (found->second == written->second ||
                                (appendsInPieces && wholePiecesOf(found->second, contents, written->second)));
        EXPECT_TRUE(found->second == contents || asWritten) << name << " is neither as it was nor as written:\n"
                                                            << found->second;
    }
    for (const auto& [name, contents] : now.files) {
        if (before.files.contains(name))
            continue;
        const auto written = after.files.find(name);
        ASSERT_NE(written, after.files.end()) << name << " is no file the write makes";
        EXPECT_EQ(contents, written->second) << name << " is half-written";
    }
}

class CrashSafeFiles : public testing::TestWithParam<Writer> {
protected:
    // The folder before and after the whole write, undisturbed.
    void SetUp() override
    {
        Desk desk;
        GetParam().before(desk);
        before_ = snapshot(desk.folder.path());
        GetParam().write(desk);
        after_ = snapshot(desk.folder.path());
        ASSERT_NE(before_.files, after_.files) << "the write changed nothing";
    }

    Snapshot before_;
    Snapshot after_;
};

TEST_P(CrashSafeFiles, ACrashAtAnyWriteStepLosesNothingAndHalfWritesNothing)
{
    int crashPoints = 0;
    for (int step = 1;; ++step) {
        Desk desk;
        GetParam().before(desk);
        if (!WriteStepFaults::KilledAtStep([&desk] { GetParam().write(desk); }, step))
            break;
        ++crashPoints;
        SCOPED_TRACE("killed before write step " + std::to_string(step));
        expectNothingLostOrHalfWritten(snapshot(desk.folder.path()), before_, after_, GetParam().appendsInPieces);
    }
    EXPECT_GE(crashPoints, 3);
    RecordProperty("crash_points", crashPoints);
}

TEST_P(CrashSafeFiles, AFullDiskAtAnyWriteStepLosesNothingAndLeavesNoTemporary)
{
    for (int step = 1;; ++step) {
        Desk desk;
        GetParam().before(desk);
        bool reached = false;
        {
            const WriteStepFaults full(step);
            GetParam().write(desk);
            reached = full.reached();
        }
        if (!reached)
            break;
        SCOPED_TRACE("write step " + std::to_string(step) + " failed");
        const Snapshot now = snapshot(desk.folder.path());
        expectNothingLostOrHalfWritten(now, before_, after_, GetParam().appendsInPieces);
        EXPECT_EQ(now.temporaries, 0);
    }
}

sourcecal::CalibrationRecord record(const std::string& started, const char* verdict)
{
    sourcecal::CalibrationRecord made;
    made.started = started;
    made.source = 1;
    made.port = "RF IN/OUT";
    made.testSetSerial = kSerial;
    made.factors = {{300, 0.5, 0.4, 0.3, 0.2}};
    made.verdict = verdict;
    return made;
}

void verify(Desk& d)
{
    sourcecal::VerificationRun run(d.services(), d.window, d.folder.path(), [] { return DecemberThirteenth(9, 5, 9); });
    run.Load();
    run.RunVerify(1, sourcecal::kRfInOut);
}

void saveBackup(Desk& d, const char* file, int hour)
{
    sourcecal::CalBackup backup(d.t.gpib, d.t.prompter, d.t.clock, {d.data(), kSerial, [hour] { return DecemberThirteenth(hour, 5, 9); }});
    backup.Save(file, 13);
}

std::string sampleReport(const char* actual)
{
    return SampleReport({{"Loopback Path Loss", {{"Path Loss, 400 MHz", "12", actual, "28", "dB"}}}});
}

void logPass(Desk& d, bool passed, const char* date)
{
    if (!d.log) {
        d.log.emplace(d.data());
        d.log->SwitchOn();
    }
    d.log->LogSummary("K3101A", kSerial, passed, date, "09:00:00");
}

INSTANTIATE_TEST_SUITE_P(
    Writes, CrashSafeFiles,
    testing::Values(
        Writer{"ReportSave", [](Desk& d) { results::SaveReport(d.data(), kSerial, sampleReport("15.47"), false); },
               [](Desk& d) { results::SaveReport(d.data(), kSerial, sampleReport("16.02"), false); }},
        Writer{"CsvConversion",
               [](Desk& d) {
                   const results::SaveOutcome saved = results::SaveReport(d.data(), kSerial, sampleReport("15.47"), false);
                   d.savedReport = saved.file.filename().string();
                   platform::ReplaceFile(d.data() / (saved.file.stem().string() + ".csv"), "an older conversion\n");
               },
               [](Desk& d) { results::ConvertSavedReport(d.data(), d.savedReport); }},
        Writer{"PassFailLogAppend", [](Desk& d) { logPass(d, true, "12/13/2026"); },
               [](Desk& d) { logPass(d, false, "12/14/2026"); }},
        Writer{"VerificationReportAppend", verify, verify, true},
        Writer{"CalibrationRecord",
               [](Desk& d) { sourcecal::WriteRecord(d.data(), record("2026-12-13 09:05:13", "PASS")); },
               [](Desk& d) { sourcecal::WriteRecord(d.data(), record("2026-12-13 10:05:13", "FAIL")); }},
        Writer{"CalibrationBackup", [](Desk& d) { saveBackup(d, "rfsrc2_level_sys_loss", 9); },
               [](Desk& d) { saveBackup(d, "rfsrc1_level_sys_loss", 10); }},
        Writer{"SimulatedBenchState",
               [](Desk& d) {
                   d.t.bench.useStateFile(d.folder.path() / "SimBench.state", true);
                   d.t.send(kTestSetAddress, "PL13:LATCh:FPAN:EEPROM:NAME 'before'");
               },
               [](Desk& d) { d.t.send(kTestSetAddress, "PL13:LATCh:FPAN:EEPROM:NAME 'after'"); }}),
    CaseName());

}  // namespace
