#include "results/record_files.h"

#include "results/file_saver.h"

#include <QJsonDocument>

#include <algorithm>

namespace results {

std::filesystem::path RecordsFolder(const std::filesystem::path& dataFolder, const std::string& serial)
{
    return dataFolder / "Calibration records" / FileNameSerial(serial);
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
