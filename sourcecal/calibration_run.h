#pragma once

#include "instrument/gpib.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "shell/run_flags.h"
#include "sourcecal/cal_backup.h"
#include "sourcecal/cal_file_transfer.h"
#include "sourcecal/cal_freqs.h"
#include "sourcecal/calibration_record.h"
#include "sourcecal/power_meter_reader.h"
#include "platform/run_end.h"
#include "sourcecal/run_window.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sourcecal {

inline constexpr int kRfInOut = 1;
inline constexpr int kRfOutOnly = 2;

std::string PortName(int port);

// A calibration's judgement of a level error against its limit (either way), in the precision
// the run compares in.
bool BeyondLimit(double error, double limit);

// What the source calibration and verification runs work with.
struct SourceCalServices {
    instrument::clsGPIB& gpib;
    platform::Prompter& prompter;
    platform::Clock& clock;
    shell::RunFlags& flags;
    std::string decimalSeparator;  // of the system's locale, for the numbers the report shows
    // The task selector comes back (the run stopped early) and the Abort button's own steps
    // (the control panel shows its RF OUT ONLY choices again).
    std::function<void()> showSelector;
    std::function<void()> abortSteps;
    // Where the calibration files are saved before the first write; nothing when the settings
    // turn the backup off.
    std::optional<CalBackupSettings> backup{};
    // Where each calibration's record is saved; nothing: no record.
    std::optional<CalRecordSettings> record{};
};

// How a run ended.
enum class RunOutcome {
    Completed,
    Aborted,  // the user aborted or a limit failed: RunAborted is set
    Stopped,  // an instrument stopped answering: the window is hidden, the user has been told
};

// One measured point of a calibration, for the run's record.
struct CalibrationPoint {
    double megahertz;
    std::optional<double> firstPassError;   // pass 1 (0 dB attenuator), as found
    std::optional<double> secondPassError;  // pass 2 (10 dB attenuator), as found
};
struct VerificationPoint {
    double megahertz;
    int levelDbm;
    double readingDbm;
    double errorDb;
};

// The readings, the formatted report lines and the numbers of the report table.
std::string AcquisitionLine(const std::string& frequency, int setLevel, double measured, double error,
                            const std::string& decimalSeparator);
std::string VerificationLine(const std::string& frequency, const std::string& level, double measured, double error,
                             const std::string& decimalSeparator);
std::string ReportHeader(int source, int port, bool verification);

// The calibration of one RF source at one port (frmResults' RunCalibration): the cal factors
// measured at 0 and 10 dB attenuation, the level-loss file generated and written whole, and the
// corrected source checked at seven frequencies. Every early end switches the level correction
// of both sources back on; the 2 dB and locale failures end the program (platform::ProgramEnd)
// after their message.
class CalibrationRun {
public:
    CalibrationRun(SourceCalServices services, RunWindow& window, const CalFrequencies& frequencies);

    RunOutcome RunCalibration(int source, int port);

    const std::string& report() const { return report_; }
    const std::vector<CalibrationPoint>& points() const { return points_; }
    const std::vector<VerificationPoint>& verification() const { return verification_; }
    // The factors as written, row by row (column 0 the frequency in Hz).
    const std::vector<std::vector<std::string>>& writtenRows() const { return rows_; }
    // How the last run ended, as the engineer is told: its verdict, its check and its record.
    const platform::RunEnd& end() const { return end_; }
    // The engineer's answer to the store question, for the records of every run that completed
    // since the last answer: whether their factors are stored in the test set (false also when the
    // store was not confirmed). The run ends say so too.
    void RecordStored(bool stored);

    static constexpr double kAcquisitionLimitDb = 2.0;
    static constexpr double kVerificationLimitDb = 0.5;

private:
    RunOutcome runSteps(int source, int port);
    RunOutcome acquire(int pass);
    bool generate();
    RunOutcome verify();
    RunOutcome stop();
    // Both sources' level correction on, as every early end leaves it; when the test set no longer
    // answers, the run's end says it could not be.
    void correctionBackOn();
    RunOutcome abortRun();
    // A run that ends early after its first write offers to put the saved file back.
    RunOutcome endedEarly(RunOutcome outcome);
    [[noreturn]] void endProgram(const std::string& title, const std::string& text);
    // False when the engineer chose to stop over a standard out of calibration.
    bool beginRecord();
    void saveRecord(const char* verdict);
    // What the check found, as a sentence for the run's end.
    std::string checkSummary() const;
    std::optional<double> readMeter(int tolerance, int maxTries);
    void show();
    void ts(const std::string& command) { services_.gpib.cmd(instrument::kTestSet, command); }
    void pm(const std::string& command) { services_.gpib.cmd(instrument::kPowerMeter, command); }

    SourceCalServices services_;
    RunWindow& window_;
    const CalFrequencies& frequencies_;
    PowerMeterReader meter_;
    CalFileTransfer transfer_;
    int source_ = 1;
    int port_ = kRfInOut;
    std::string report_;
    // The cal factor of each pass and line, as the table shows it (three decimals).
    std::vector<std::optional<double>> factors_[2];
    std::vector<CalibrationPoint> points_;
    std::vector<VerificationPoint> verification_;
    std::vector<std::vector<std::string>> rows_;
    std::optional<CalBackup> backup_;
    bool writingBegan_ = false;
    bool factorsWritten_ = false;
    // Set where a run fails a limit or the user aborts it; the rest did not get to the end.
    const char* failure_ = nullptr;
    CalibrationRecord record_;
    platform::RunEnd end_;
    std::string leftBehind_;  // what the run could not put back, as a sentence
    // The records of the runs that completed, waiting for the store question's answer.
    std::vector<std::pair<CalibrationRecord, std::filesystem::path>> awaitingStore_;
};

}  // namespace sourcecal
