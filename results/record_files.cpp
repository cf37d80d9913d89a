#include "results/record_files.h"

#include "results/file_saver.h"
#include "results/run_record.h"

#include <QJsonDocument>

#include <algorithm>
#include <cstdio>

namespace results {

std::filesystem::path RecordsFolder(const std::filesystem::path& dataFolder, const std::string& serial)
{
    return dataFolder / "Calibration records" / FileNameSerial(serial);
}

std::vector<std::filesystem::path> RecordFiles(const std::filesystem::path& dataFolder, const std::string& serial,
                                               const std::function<bool(const std::filesystem::path&)>& wanted,
                                               std::size_t count)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (std::filesystem::directory_iterator it(RecordsFolder(dataFolder, serial), error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().extension() == ".json" && wanted(it->path()))
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    if (files.size() > count)
        files.erase(files.begin(), files.end() - static_cast<long>(count));
    return files;
}

std::string RecordTimeStamp(const std::tm& local)
{
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::string RecordFileStamp(const std::string& started)
{
    std::string stamp = started;
    stamp.erase(std::remove(stamp.begin(), stamp.end(), '-'), stamp.end());
    stamp.erase(std::remove(stamp.begin(), stamp.end(), ':'), stamp.end());
    std::replace(stamp.begin(), stamp.end(), 'T', '-');
    return stamp;
}

platform::WriteResult WriteNewRecord(const std::filesystem::path& folder, const std::string& name,
                                     const std::string& text)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return {false, "the folder " + folder.string() + " could not be made: " + error.message()};
    std::filesystem::path path = folder / name;
    for (int n = 2; std::filesystem::exists(path, error); ++n)
        path = folder / (name.substr(0, name.size() - 5) + "-" + std::to_string(n) + ".json");
    return platform::WriteNewFile(path, text);
}

QJsonArray StandardsJson(const std::vector<StandardUse>& standards)
{
    QJsonArray array;
    for (const StandardUse& u : standards)
        array.append(QJsonObject{{"role", QString::fromStdString(u.role)},
                                 {"model", QString::fromStdString(u.model)},
                                 {"serial", QString::fromStdString(u.serial)},
                                 {"dueDate", QString::fromStdString(u.dueDate)},
                                 {"status", QString::fromStdString(u.status)}});
    return array;
}

std::vector<StandardUse> StandardsFromJson(const QJsonArray& array)
{
    const auto text = [](const QJsonObject& o, const char* key) { return o.value(key).toString().toStdString(); };
    std::vector<StandardUse> standards;
    for (const QJsonValue& value : array) {
        const QJsonObject u = value.toObject();
        standards.push_back({text(u, "role"), text(u, "model"), text(u, "serial"), text(u, "dueDate"), text(u, "status")});
    }
    return standards;
}

QJsonValue OptionalNumberJson(const std::optional<double>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

std::optional<double> NumberOrNothing(const QJsonValue& value)
{
    return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

JsonRead ReadJsonObject(const std::string& text, const std::string& fileName, const std::string& what)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return {std::nullopt, fileName + ": not a " + what + " (" + parseError.errorString().toStdString() +
                                  " at character " + std::to_string(parseError.offset) + ")."};
    return {document.object(), {}};
}

}  // namespace results
