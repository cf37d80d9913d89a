/*
 * Keeps calibration runs as JSON files, one for each run, and reads them back. RecordJson and
 * ParseRecord mirror each other and must use the same keys; WriteRecord and RewriteRecord save the
 * text of the first, and the two history readers pass the second to the shared record file reader.
 * The file name carries source and port, so a history can be chosen by name before any text is
 * parsed. Records that cannot be read come back as error texts beside the good ones.
 */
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

// ParseRecord refuses any other number, and a record without "format" too, as it reads as 0.
// Raising this makes the records already on disk unreadable unless ParseRecord learns to take
// both; a new member that may be absent, like "budget", needs no new number.
constexpr int kFormatVersion = 1;

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// The port's own name cannot go into a file name, since "RF IN/OUT" holds a slash. Writing and
// searching both use this tag, so changing it would hide the existing files from ReadHistory.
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
        // A factor is the negated level error, so negating it again gives the error: a factor of
        // 0.312 dB means the source was 0.312 dB low, error -0.312. Frequencies that were not
        // measured are left out, which makes the list shorter than `factors`.
        if (f.foundAt0Db)
            errors.emplace_back(f.megahertz, -*f.foundAt0Db);
    }
    return errors;
}

// Besides being shown, this title is part of the run key that CalibrationSubject builds, so
// another wording would give the same run another key.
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
    QJsonObject root{
        {"format", kFormatVersion},
        {"started", q(record.started)},
        {"utcOffset", q(record.utcOffset)},
        {"program", q(record.program)},
        {"source", record.source},
        {"port", q(record.port)},
        {"testSet", QJsonObject{{"model", q(record.testSetModel)},
                                {"serial", q(record.testSetSerial)},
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
    // The two optional members are written when they are set and left out otherwise. A missing
    // "factorsStored" thus stays distinct from false, which the certificate depends on.
    if (record.budget)
        root.insert("budget", results::BudgetJson(*record.budget));
    if (record.factorsStored)
        root.insert("factorsStored", *record.factorsStored);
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
    // The field readers share this one text for what they find wrong, and reading goes on to the
    // end instead of stopping at the first bad field. `record` may therefore hold unusable values
    // until the check of `damage` below, and it must not be returned before that.
    std::string damage;
    results::JsonFields fields(root, {}, damage);
    CalibrationRecord record;
    record.started = fields.text("started");
    // Members that older records lack are read with optionalText, the others with text; a member
    // added later belongs in the first group, or the records already saved would count as damaged.
    record.utcOffset = fields.optionalText("utcOffset");
    record.program = fields.optionalText("program");
    record.source = fields.integer("source");
    record.port = fields.text("port");
    results::JsonFields testSet = fields.object("testSet");
    record.testSetModel = testSet.optionalText("model");
    record.testSetSerial = testSet.text("serial");
    record.testSetFirmware = testSet.text("firmware");
    record.testSetOptions = testSet.optionalText("options");
    record.powerMeter = fields.text("powerMeter");
    record.sensor = fields.text("sensor");
    record.standards = results::StandardsFromJson(fields);
    results::JsonFields limits = fields.object("limits");
    record.acquisitionLimitDb = limits.number("acquisitionDb");
    record.verificationLimitDb = limits.number("verificationDb");
    const QJsonArray factors = fields.array("factors");
    for (qsizetype i = 0; i < factors.size(); ++i) {
        results::JsonFields f = fields.element("factors", factors, i);
        // The values go in by position and must follow the member order of RecordFactor. Absent
        // factors come back empty, not as 0, which would be a real factor.
        record.factors.push_back({f.number("frequencyMHz"), f.numberOrNone("foundAt0dB"), f.numberOrNone("foundAt10dB"),
                                  f.numberOrNone("writtenAt0dB"), f.numberOrNone("writtenAt10dB")});
    }
    const QJsonArray verification = fields.array("verification");
    for (qsizetype i = 0; i < verification.size(); ++i) {
        results::JsonFields r = fields.element("verification", verification, i);
        record.verification.push_back(
            {r.number("frequencyMHz"), r.integer("levelDbm"), r.number("readingDbm"), r.number("errorDb")});
    }
    record.verdict = fields.text("verdict");
    record.budget = results::BudgetFromJson(fields);
    if (fields.has("factorsStored"))
        record.factorsStored = fields.flag("factorsStored");
    if (!damage.empty())
        return {std::nullopt, results::DamagedRecordError(fileName, "calibration record", damage)};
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

// The whole record is written again, not just what changed, so the caller has to pass the complete
// one. The file keeps its name, and with it its place in time.
platform::WriteResult RewriteRecord(const std::filesystem::path& file, const CalibrationRecord& record)
{
    return platform::ReplaceFile(file, RecordJson(record));
}

RecordHistory ReadHistory(const std::filesystem::path& dataFolder, const std::string& serial, int source,
                          const std::string& port, std::size_t count)
{
    // For source 1 on RF IN/OUT this is "-source1-rfinout", the middle of the name recordFileName
    // builds. The two must change together.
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
    // Run records lie in the same folder and are of another form, so they are filtered out before
    // ParseRecord sees them. No count is given, as the caller wants the entire list.
    RecordHistory history;
    results::ReadRecordFiles(
        results::RecordFiles(dataFolder, serial,
                             [](const std::filesystem::path& file) { return !results::IsRunRecordFile(file); }),
        ParseRecord, history.records, history.errors);
    return history;
}

}  // namespace sourcecal
