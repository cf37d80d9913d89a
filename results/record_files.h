#pragma once

#include "platform/atomic_file.h"
#include "platform/text_file.h"
#include "results/json_fields.h"
#include "results/uncertainty.h"

#include <QJsonArray>
#include <QJsonObject>

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace results {

// What the calibration and run records share: JSON files in the test set's records folder, named
// by their start so that they sort in time.

// The records of one test set: "Calibration records/<serial>" in the data folder.
std::filesystem::path RecordsFolder(const std::filesystem::path& dataFolder, const std::string& serial);

// A record's start in local time: "2026-12-13T09:05:07".
std::string RecordTimeStamp(const std::tm& local);

// The local time's offset from UTC, "+01:00", which a laboratory's system needs to place the start.
std::string RecordUtcOffset(const std::tm& local);

// "yyyymmdd-hhmmss" of a record's start ("2026-12-13T09:05:07").
std::string RecordFileStamp(const std::string& started);

// Writes `text` as a new file `name` in `folder`, made when needed; two runs started in the same
// second keep both records ("-2", "-3"... before ".json").
platform::WriteResult WriteNewRecord(const std::filesystem::path& folder, const std::string& name,
                                     const std::string& text);

// The record files of a test set that `wanted` picks, oldest first; only the last `count`.
std::vector<std::filesystem::path> RecordFiles(const std::filesystem::path& dataFolder, const std::string& serial,
                                               const std::function<bool(const std::filesystem::path&)>& wanted,
                                               std::size_t count = static_cast<std::size_t>(-1));

// Reads each file with `parse` (which gives a {record, error} pair as the record kinds' readers
// do): the records read, and for each file that could not be, why.
template <typename Record, typename Parse>
void ReadRecordFiles(const std::vector<std::filesystem::path>& files, Parse parse, std::vector<Record>& records,
                     std::vector<std::string>& errors)
{
    for (const std::filesystem::path& file : files) {
        std::string text;
        if (!platform::ReadWholeFile(file, &text)) {
            errors.push_back(file.string() + ": could not be read.");
            continue;
        }
        auto read = parse(text, file.string());
        if (read.record)
            records.push_back(std::move(*read.record));
        else
            errors.push_back(read.error);
    }
}

struct StandardUse;

// The standards a run used, as both kinds of record keep them ("standards"; records made before
// standards were listed have none).
QJsonArray StandardsJson(const std::vector<StandardUse>& standards);
std::vector<StandardUse> StandardsFromJson(JsonFields& record);

// The power budget a run was made with ("budget"; nothing in records made before it was kept).
QJsonObject BudgetJson(const PowerBudgetBasis& budget);
std::optional<PowerBudgetBasis> BudgetFromJson(JsonFields& record);

// A number that may be missing, as both kinds of record keep it: null when there is none.
QJsonValue OptionalNumberJson(const std::optional<double>& value);

struct JsonRead {
    std::optional<QJsonObject> root;
    std::string error;  // "<file>: not a <what> (<why> at character <n>)."
};
JsonRead ReadJsonObject(const std::string& text, const std::string& fileName, const std::string& what);

}  // namespace results
