#pragma once

#include "platform/atomic_file.h"
#include "platform/metrology_settings.h"
#include "results/run_record.h"

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sourcecal {

// One row of the level-loss file a calibration wrote: the cal factors as the run found them
// (the negated level errors of its two passes) and as it wrote them, at 0 and 10 dB attenuation.
struct RecordFactor {
    double megahertz = 0;
    std::optional<double> foundAt0Db;
    std::optional<double> foundAt10Db;
    std::optional<double> writtenAt0Db;
    std::optional<double> writtenAt10Db;
};

// One reading of the check after the factors were written, as the source was left.
struct RecordReading {
    double megahertz = 0;
    int levelDbm = 0;
    double readingDbm = 0;
    double errorDb = 0;
};

// What a calibration run found, did and left, for a program rather than a person to read: the
// text report shows the same run to the engineer.
struct CalibrationRecord {
    std::string started;  // local time, "2026-12-13T09:05:07"
    std::string utcOffset;  // of the local time, "+01:00"; empty in records made before it was kept
    std::string program;    // "Linkwright 1.4.0"; empty in records made before it was kept
    int source = 1;
    std::string port;     // "RF IN/OUT" or "RF OUT ONLY"
    std::string testSetModel;  // as its "*idn?" names it; empty in records made before it was kept
    std::string testSetSerial;
    std::string testSetFirmware;
    std::string testSetOptions;  // its "*opt?" reply
    std::string powerMeter;  // its "*idn?" reply
    std::string sensor;      // model and serial number, empty when the meter could not say
    std::vector<results::StandardUse> standards;  // none in records made before standards were listed
    double acquisitionLimitDb = 0;
    double verificationLimitDb = 0;
    std::vector<RecordFactor> factors;
    std::vector<RecordReading> verification;
    std::string verdict;  // "PASS", "FAIL", "ABORTED" or "INCOMPLETE"
    // What its sensor readings were uncertain by; nothing in records made before it was kept.
    std::optional<results::PowerBudgetBasis> budget;
    // Whether the factors it wrote were stored in the test set's non-volatile memory (false: they
    // were lost at its next power cycle); nothing when no one was asked (the run did not complete,
    // or the record was made before it was kept).
    std::optional<bool> factorsStored{};

    // The level error at 0 dB attenuation as found, frequency by frequency: what drifts between
    // calibrations.
    std::vector<std::pair<double, double>> foundErrors() const;
};

// Where a run's record goes and who took part, as the instruments identified themselves.
struct CalRecordSettings {
    std::filesystem::path dataFolder;
    std::string testSetSerial;
    std::string testSetIdentity;  // "*idn?" replies
    std::string powerMeterIdentity;
    std::function<std::tm()> localTime;
    // The standards the bench lists with their due dates, which every run is checked against.
    std::vector<platform::StandardSetting> standards{};
    std::string testSetOptions{};  // its "*opt?" reply
    // What the sensors' readings are uncertain by, kept with each record.
    platform::UncertaintySettings uncertainty{};
};

// "Source calibration, RF Source 1, RF IN/OUT": the run as lists and certificates name it.
std::string CalibrationRunTitle(const CalibrationRecord& record);

std::string RecordJson(const CalibrationRecord& record);

struct RecordRead {
    std::optional<CalibrationRecord> record;
    std::string error;  // names the file and what is wrong
};
RecordRead ParseRecord(const std::string& text, const std::string& fileName);

// The records of one test set: "Calibration records/<serial>" in the data folder.
std::filesystem::path RecordFolder(const std::filesystem::path& dataFolder, const std::string& serial);

// Saves the record as a new file named by its start, source and port.
platform::WriteResult WriteRecord(const std::filesystem::path& dataFolder, const CalibrationRecord& record);
// Writes what became known of a run after its record was saved (whether its factors were stored)
// into the record's file, which WriteRecord gave.
platform::WriteResult RewriteRecord(const std::filesystem::path& file, const CalibrationRecord& record);

struct RecordHistory {
    std::vector<CalibrationRecord> records;  // oldest first
    std::vector<std::string> errors;         // records that could not be read, and why
};

// The last `count` records of a test set's source and port.
RecordHistory ReadHistory(const std::filesystem::path& dataFolder, const std::string& serial, int source,
                          const std::string& port, std::size_t count);

// Every calibration record of a test set, of any source and port.
RecordHistory ReadAllRecords(const std::filesystem::path& dataFolder, const std::string& serial);

}  // namespace sourcecal
