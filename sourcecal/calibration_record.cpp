#include "sourcecal/calibration_record.h"

#include "platform/text_file.h"
#include "results/file_saver.h"
#include "results/record_files.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace sourcecal {
namespace {

constexpr int kFormatVersion = 1;

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string portTag(const std::string& port)
{
    return port == "RF OUT ONLY" ? "rfoutonly" : "rfinout";
}

// A record file name: "<yyyymmdd-hhmmss>-source<N>-<port>.json"; the start sorts them in time.
std::string recordFileName(const CalibrationRecord& record)
{
    return results::RecordFileStamp(record.started) + "-source" + std::to_string(record.source) + "-" + portTag(record.port) + ".json";
}

}  // namespace

std::vector<std::pair<double, double>> CalibrationRecord::foundErrors() const
{
    std::vector<std::pair<double, double>> errors;
    for (const RecordFactor& f : factors) {
        if (f.foundAt0Db)
            errors.emplace_back(f.megahertz, -*f.foundAt0Db);
    }
    return errors;
}

std::string CalibrationRunTitle(const CalibrationRecord& record)
{
    return "Source calibration, RF Source " + std::to_string(record.source) + ", " + record.port;
}

std::string RecordJson(const CalibrationRecord& record)
{
    QJsonArray factors;
    for (const RecordFactor& f : record.factors) {
        factors.append(QJsonObject{{"frequencyMHz", f.megahertz},
                                   {"foundAt0dB", results::OptionalNumberJson(f.foundAt0Db)},
                                   {"foundAt10dB", results::OptionalNumberJson(f.foundAt10Db)},
                                   {"writtenAt0dB", results::OptionalNumberJson(f.writtenAt0Db)},
                                   {"writtenAt10dB", results::OptionalNumberJson(f.writtenAt10Db)}});
    }
    QJsonArray verification;
    for (const RecordReading& r : record.verification) {
        verification.append(QJsonObject{{"frequencyMHz", r.megahertz},
                                        {"levelDbm", r.levelDbm},
                                        {"readingDbm", r.readingDbm},
                                        {"errorDb", r.errorDb}});
    }
    const QJsonObject root{
        {"format", kFormatVersion},
        {"started", q(record.started)},
        {"source", record.source},
        {"port", q(record.port)},
        {"testSet", QJsonObject{{"serial", q(record.testSetSerial)},
                                {"firmware", q(record.testSetFirmware)},
                                {"options", q(record.testSetOptions)}}},
        {"powerMeter", q(record.powerMeter)},
        {"sensor", q(record.sensor)},
        {"standards", results::StandardsJson(record.standards)},
        {"limits", QJsonObject{{"acquisitionDb", record.acquisitionLimitDb},
                               {"verificationDb", record.verificationLimitDb}}},
        {"factors", factors},
        {"verification", verification},
        {"verdict", q(record.verdict)},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

RecordRead ParseRecord(const std::string& text, const std::string& fileName)
{
    const results::JsonRead read = results::ReadJsonObject(text, fileName, "calibration record");
    if (!read.root)
        return {std::nullopt, read.error};
    const QJsonObject& root = *read.root;
    if (root.value("format").toInt() != kFormatVersion)
        return {std::nullopt, fileName + ": a calibration record of a format this program does not know."};
    CalibrationRecord record;
    record.started = root.value("started").toString().toStdString();
    record.source = root.value("source").toInt();
    record.port = root.value("port").toString().toStdString();
    const QJsonObject testSet = root.value("testSet").toObject();
    record.testSetSerial = testSet.value("serial").toString().toStdString();
    record.testSetFirmware = testSet.value("firmware").toString().toStdString();
    record.testSetOptions = testSet.value("options").toString().toStdString();
    record.powerMeter = root.value("powerMeter").toString().toStdString();
    record.sensor = root.value("sensor").toString().toStdString();
    record.standards = results::StandardsFromJson(root.value("standards").toArray());
    const QJsonObject limits = root.value("limits").toObject();
    record.acquisitionLimitDb = limits.value("acquisitionDb").toDouble();
    record.verificationLimitDb = limits.value("verificationDb").toDouble();
    for (const QJsonValue& value : root.value("factors").toArray()) {
        const QJsonObject f = value.toObject();
        if (!f.value("frequencyMHz").isDouble())
            return {std::nullopt, fileName + ": a cal factor without its frequency."};
        record.factors.push_back({f.value("frequencyMHz").toDouble(), results::NumberOrNothing(f.value("foundAt0dB")),
                                  results::NumberOrNothing(f.value("foundAt10dB")), results::NumberOrNothing(f.value("writtenAt0dB")),
                                  results::NumberOrNothing(f.value("writtenAt10dB"))});
    }
    for (const QJsonValue& value : root.value("verification").toArray()) {
        const QJsonObject r = value.toObject();
        if (!r.value("frequencyMHz").isDouble() || !r.value("errorDb").isDouble())
            return {std::nullopt, fileName + ": a verification reading without its frequency or error."};
        record.verification.push_back({r.value("frequencyMHz").toDouble(), r.value("levelDbm").toInt(),
                                       r.value("readingDbm").toDouble(), r.value("errorDb").toDouble()});
    }
    record.verdict = root.value("verdict").toString().toStdString();
    return {record, {}};
}

std::filesystem::path RecordFolder(const std::filesystem::path& dataFolder, const std::string& serial)
{
    return results::RecordsFolder(dataFolder, serial);
}

platform::WriteResult WriteRecord(const std::filesystem::path& dataFolder, const CalibrationRecord& record)
{
    return results::WriteNewRecord(RecordFolder(dataFolder, record.testSetSerial), recordFileName(record),
                                   RecordJson(record));
}

RecordHistory ReadHistory(const std::filesystem::path& dataFolder, const std::string& serial, int source,
                          const std::string& port, std::size_t count)
{
    const std::string tag = "-source" + std::to_string(source) + "-" + portTag(port);
    RecordHistory history;
    results::ReadRecordFiles(
        results::RecordFiles(
            dataFolder, serial,
            [&tag](const std::filesystem::path& file) { return file.filename().string().find(tag) != std::string::npos; },
            count),
        ParseRecord, history.records, history.errors);
    return history;
}

RecordHistory ReadAllRecords(const std::filesystem::path& dataFolder, const std::string& serial)
{
    RecordHistory history;
    results::ReadRecordFiles(
        results::RecordFiles(dataFolder, serial,
                             [](const std::filesystem::path& file) { return !results::IsRunRecordFile(file); }),
        ParseRecord, history.records, history.errors);
    return history;
}

}  // namespace sourcecal
