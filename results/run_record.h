#pragma once

#include "platform/atomic_file.h"
#include "platform/metrology_settings.h"
#include "platform/run_instruments.h"
#include "results/uncertainty.h"

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace results {

// The kinds of run that leave a run record (a calibration leaves a calibration record).
enum class RunKind { SourceVerification, PowerMeterVerification, Option003, Burstwise };

// "Source verification", "Power meter verification", "Option 003 verification", "8PSK source
// verification".
std::string RunKindTitle(RunKind kind);
// The same inside a sentence: "power meter verification", but "Option 003 verification".
std::string RunKindInSentence(RunKind kind);

// A standard the run used, and where it stood against its calibration due date when it started.
struct StandardUse {
    std::string role;     // "Power meter", "Power sensor", "Signal generator"
    std::string model;
    std::string serial;
    std::string dueDate;  // "2027-03-31"; empty when the standard is not listed
    std::string status;   // "In date", "Past due", "Not listed"
    std::string certificate{};  // its calibration certificate's number, as the settings gave it

    bool operator==(const StandardUse&) const = default;
};

// One measurement of a run as the report shows it.
struct RunPoint {
    std::string group;  // the report's block: "RF Source 1, RF IN/OUT", "Loopback Path Loss"
    std::string name;   // the measurement as the report names it
    std::optional<double> frequencyMHz;
    std::optional<double> settingDbm;  // the level set, for a level measurement
    std::optional<double> reading;     // nothing: no reading was had
    std::optional<double> error;       // the reading less the setting, when the point judges that
    std::optional<double> lower;       // the limits of the judged value: the error when the point
    std::optional<double> upper;       // has one, otherwise the reading; a missing side is none
    std::string unit;                  // of the reading
    std::string verdict;               // "PASS" or "FAIL"
    // The reading came from the power meter's sensor, so the power uncertainty budget applies.
    bool sensorReading = false;
    std::vector<double> readings;  // every reading averaged into `reading`, for its repeatability
    // The run judged the value rounded to this many decimals (as its report shows it); nothing:
    // as measured.
    std::optional<int> judgedDecimals{};

    std::optional<double> judged() const { return error ? error : reading; }
    // The value exactly as the run judged it, so a second judgement of it can never disagree with
    // the run's own over a rounding.
    std::optional<double> judgedAsRun() const;
    bool operator==(const RunPoint&) const = default;
};

struct RunRecord {
    RunKind kind = RunKind::SourceVerification;
    std::string started;  // local time, "2026-12-13T09:05:07"
    std::string utcOffset;  // of the local time, "+01:00"; empty in records made before it was kept
    std::string program;  // "Linkwright 1.4.0"
    platform::RunInstruments instruments;
    std::vector<StandardUse> standards;
    std::vector<RunPoint> points;
    std::string verdict;  // "PASS", "FAIL", "ABORTED" or "INCOMPLETE"
    // What its sensor readings were uncertain by; nothing in records made before it was kept.
    std::optional<PowerBudgetBasis> budget;

    bool operator==(const RunRecord&) const = default;
};

// Where a run's record goes, the standards it is checked against and the local time it starts.
struct RunRecordSettings {
    std::filesystem::path dataFolder;
    std::vector<platform::StandardSetting> standards;
    std::function<std::tm()> localTime;
    // What the sensors' readings are uncertain by, kept with each record.
    platform::UncertaintySettings uncertainty{};
};

std::string RunRecordJson(const RunRecord& record);

struct RunRecordRead {
    std::optional<RunRecord> record;
    std::string error;  // names the file and what is wrong
};
RunRecordRead ParseRunRecord(const std::string& text, const std::string& fileName);

// Whether a record file holds a run record rather than a calibration record (they share a folder).
bool IsRunRecordFile(const std::filesystem::path& file);

// Saves the record as a new file in the test set's records folder ("Calibration records/<serial>"
// in the data folder), named by its start and kind.
platform::WriteResult WriteRunRecord(const std::filesystem::path& dataFolder, const RunRecord& record);

struct RunRecordHistory {
    std::vector<RunRecord> records;   // oldest first
    std::vector<std::string> errors;  // records that could not be read, and why
};

// Every run record of a test set, oldest first.
RunRecordHistory ReadRunRecords(const std::filesystem::path& dataFolder, const std::string& serial);

// The test set's latest run record of a kind; nothing when none could be read.
std::optional<RunRecord> LatestRunRecord(const std::filesystem::path& dataFolder, const std::string& serial,
                                         RunKind kind);

}  // namespace results
