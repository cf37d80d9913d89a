#pragma once

#include "platform/atomic_file.h"

#include <QJsonArray>
#include <QJsonObject>

#include <ctime>
#include <filesystem>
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

// "yyyymmdd-hhmmss" of a record's start ("2026-12-13T09:05:07").
std::string RecordFileStamp(const std::string& started);

// Writes `text` as a new file `name` in `folder`, made when needed; two runs started in the same
// second keep both records ("-2", "-3"... before ".json").
platform::WriteResult WriteNewRecord(const std::filesystem::path& folder, const std::string& name,
                                     const std::string& text);

struct StandardUse;

// The standards a run used, as both kinds of record keep them.
QJsonArray StandardsJson(const std::vector<StandardUse>& standards);
std::vector<StandardUse> StandardsFromJson(const QJsonArray& array);

struct JsonRead {
    std::optional<QJsonObject> root;
    std::string error;  // "<file>: not a <what> (<why> at character <n>)."
};
JsonRead ReadJsonObject(const std::string& text, const std::string& fileName, const std::string& what);

}  // namespace results
