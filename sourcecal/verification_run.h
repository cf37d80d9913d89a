#pragma once

#include "results/run_record.h"
#include "sourcecal/calibration_run.h"

#include <chrono>
#include <filesystem>
#include <functional>

namespace sourcecal {

// The verification report file's date line: "Sunday, December 13, 2026, 1:05:09 p".
std::string VerificationDate(const std::tm& local);

// A verification of one RF source at one port with the level correction on (frmVerify's
// RunVerify): seven frequencies at four or five levels, each within 1 dB, and the table added to
// the report file named by the test set's serial number in the report folder. Every write to
// that file is one durable append, so earlier entries are never lost.
// Moves the verification reports an earlier version appended to in `folder` (its "<serial>.txt"
// files that begin with their "Serial Number: " line) into `reportFolder`, where the next
// verification of that test set goes on appending.
void MoveEarlierVerificationReports(const std::filesystem::path& folder, const std::filesystem::path& reportFolder);

class VerificationRun {
public:
    using LocalTime = std::function<std::tm()>;

    VerificationRun(SourceCalServices services, RunWindow& window, std::filesystem::path reportFolder,
                    LocalTime localTime);

    // Loading the window: the correction on for both sources, the verification status PASS.
    void Load();
    RunOutcome RunVerify(int source, int port);

    const std::string& report() const { return report_; }
    const std::filesystem::path& reportFile() const { return reportFile_; }
    // How the last run ended, as the engineer is told: its verdict, where its report and record went.
    const platform::RunEnd& end() const { return end_; }

    static constexpr double kLimitDb = 1.0;
    // The error is judged as the report prints it, to the thousandth of a dB.
    static constexpr int kJudgedDecimals = 3;

private:
    RunOutcome measure(int source, int port);
    // False when the engineer chose to stop over a standard out of calibration: nothing is run.
    bool beginRecord(int source, int port, const std::string& identity);
    void recordPoint(int megahertz, int level, std::optional<double> reading, const std::string& verdict);
    void saveRecord(const char* verdict);
    bool append(const std::string& text);
    void show();
    void ts(const std::string& command) { services_.gpib.cmd(instrument::kTestSet, command); }
    void pm(const std::string& command) { services_.gpib.cmd(instrument::kPowerMeter, command); }

    SourceCalServices services_;
    RunWindow& window_;
    std::filesystem::path reportFolder_;
    LocalTime localTime_;
    std::string report_;
    std::filesystem::path reportFile_;
    std::optional<results::RunRecord> record_;  // of the run going on, when the services keep records
    std::string recordGroup_;                  // the source and port its points belong to
    platform::RunEnd end_;
    double largestErrorDb_ = 0;  // of the points measured, either sign
    int points_ = 0;
};

}  // namespace sourcecal
