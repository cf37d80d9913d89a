/*
 * Turns run records into indented JSON files in a test set's records folder and reads them back.
 * Saving goes from WriteRunRecord through RunRecordJson and pointJson; reading goes from
 * ReadRunRecords, which picks files by name with IsRunRecordFile, to ParseRunRecord and pointFrom.
 * The two halves must agree key for key, and both take a kind's tag from the one table, kKinds. A
 * file that cannot be understood gives an error text in place of a record.
 */
#include "results/run_record.h"

#include "platform/text.h"
#include "results/file_saver.h"
#include "results/record_files.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <regex>

namespace results {
namespace {

// ParseRunRecord accepts this number alone, so raising it shuts out the records already on disk. A
// new key that the reader lets be absent, as it does judgedDecimals, needs no new number.
constexpr int kFormatVersion = 1;
constexpr const char* kRecordType = "run";

struct KindNames {
    RunKind kind;
    const char* tag;  // in the file name and the JSON
    const char* title;
    const char* inSentence;
};
// Each RunKind needs a row, because names() dereferences its search without testing for the end.
// The tags are stored in files: a changed tag makes the older records an unknown kind.
// IsRunRecordFile matches only lower-case letters and digits, so a tag must keep to those.
constexpr std::array<KindNames, 4> kKinds{{
    {RunKind::SourceVerification, "sourceverification", "Source verification", "source verification"},
    {RunKind::PowerMeterVerification, "powermeter", "Power meter verification", "power meter verification"},
    {RunKind::Option003, "option003", "Option 003 verification", "Option 003 verification"},
    {RunKind::Burstwise, "burstwise", "8PSK source verification", "8PSK source verification"},
}};

const KindNames& names(RunKind kind)
{
    return *std::find_if(kKinds.begin(), kKinds.end(), [kind](const KindNames& k) { return k.kind == kind; });
}

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// A missing key or a value that is not a string gives an empty string, which ParseRunRecord then
// refuses as an unknown record type or kind.
std::string s(const QJsonValue& value)
{
    return value.toString().toStdString();
}

QJsonObject instrumentsJson(const platform::RunInstruments& i)
{
    return {{"testSetModel", q(i.testSetModel)},       {"testSetSerial", q(i.testSetSerial)},
            {"testSetFirmware", q(i.testSetFirmware)}, {"testSetOptions", q(i.testSetOptions)},
            {"powerMeter", q(i.powerMeter)},           {"sensor", q(i.sensor)},
            {"generator", q(i.generator)}};
}

// The values are matched to the members of RunInstruments by position, not by name, so their order
// here must follow the struct's.
platform::RunInstruments instrumentsFrom(JsonFields o)
{
    return {o.text("testSetModel"), o.text("testSetSerial"), o.text("testSetFirmware"), o.text("testSetOptions"),
            o.text("powerMeter"),   o.text("sensor"),        o.text("generator")};
}

QJsonObject pointJson(const RunPoint& p)
{
    QJsonArray readings;
    for (double reading : p.readings)
        readings.append(reading);
    return {{"group", q(p.group)},
            {"name", q(p.name)},
            {"frequencyMHz", OptionalNumberJson(p.frequencyMHz)},
            {"settingDbm", OptionalNumberJson(p.settingDbm)},
            {"reading", OptionalNumberJson(p.reading)},
            {"error", OptionalNumberJson(p.error)},
            {"lower", OptionalNumberJson(p.lower)},
            {"upper", OptionalNumberJson(p.upper)},
            {"unit", q(p.unit)},
            {"verdict", q(p.verdict)},
            {"sensorReading", p.sensorReading},
            {"readings", readings},
            {"judgedDecimals", p.judgedDecimals ? QJsonValue(*p.judgedDecimals) : QJsonValue(QJsonValue::Null)}};
}

RunPoint pointFrom(JsonFields o)
{
    RunPoint p;
    p.group = o.text("group");
    p.name = o.text("name");
    p.frequencyMHz = o.numberOrNone("frequencyMHz");
    p.settingDbm = o.numberOrNone("settingDbm");
    p.reading = o.numberOrNone("reading");
    p.error = o.numberOrNone("error");
    p.lower = o.numberOrNone("lower");
    p.upper = o.numberOrNone("upper");
    p.unit = o.text("unit");
    p.verdict = o.text("verdict");
    p.sensorReading = o.flag("sensorReading");
    const QJsonArray readings = o.array("readings");
    for (const QJsonValue& reading : readings) {
        if (!reading.isDouble())
            o.damaged("readings", "holds something that is not a number");
        // After damage the loop still runs on and adds 0 for the value that is no number;
        // ParseRunRecord discards the whole record once damage has been noted.
        p.readings.push_back(reading.toDouble());
    }
    // A record without this key is not damaged: judgedDecimals stays empty, which means the value
    // was judged as measured.
    if (o.has("judgedDecimals"))
        if (const std::optional<double> decimals = o.numberOrNone("judgedDecimals"))
            p.judgedDecimals = static_cast<int>(*decimals);
    return p;
}

// "<yyyymmdd-hhmmss>-<kind>.json": the start sorts them in time beside the calibration records.
std::string recordFileName(const RunRecord& record)
{
    return RecordFileStamp(record.started) + "-" + names(record.kind).tag + ".json";
}

}  // namespace

// Gives nothing when the point has neither an error nor a reading, and the unrounded value when
// the run judged it as measured.
std::optional<double> RunPoint::judgedAsRun() const
{
    const std::optional<double> value = judged();
    if (!value || !judgedDecimals)
        return value;
    // Rounding goes through the text form, so the number is the one a reader of the report sees:
    // -0.4467 with 2 decimals becomes "-0.45" and then -0.45. Text that does not parse falls back
    // to the unrounded value.
    return platform::parseDecimal(platform::formatFixed(*value, *judgedDecimals)).value_or(*value);
}

std::string RunKindTitle(RunKind kind)
{
    return names(kind).title;
}

std::string RunKindInSentence(RunKind kind)
{
    return names(kind).inSentence;
}

std::string RunRecordJson(const RunRecord& record)
{
    QJsonArray points;
    for (const RunPoint& p : record.points)
        points.append(pointJson(p));
    QJsonObject root{{"format", kFormatVersion},
                     {"record", kRecordType},
                     {"kind", names(record.kind).tag},
                     {"started", q(record.started)},
                     {"utcOffset", q(record.utcOffset)},
                     {"program", q(record.program)},
                     {"instruments", instrumentsJson(record.instruments)},
                     {"standards", StandardsJson(record.standards)},
                     {"points", points},
                     {"verdict", q(record.verdict)}};
    // The key is left out, not written as null, when the run had no budget.
    if (record.budget)
        root.insert("budget", BudgetJson(*record.budget));
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

// Checks run from the outside in: readable JSON, then format and record type, then kind, and only
// then the fields. Each failure returns an error and no record, so a caller sees either a full
// record or a reason.
RunRecordRead ParseRunRecord(const std::string& text, const std::string& fileName)
{
    const JsonRead read = ReadJsonObject(text, fileName, "run record");
    if (!read.root)
        return {std::nullopt, read.error};
    const QJsonObject& root = *read.root;
    // A missing format reads as 0, so a file without one is refused here too.
    if (root.value("format").toInt() != kFormatVersion || s(root.value("record")) != kRecordType)
        return {std::nullopt, fileName + ": a run record of a format this program does not know."};
    const std::string tag = s(root.value("kind"));
    const auto kind = std::find_if(kKinds.begin(), kKinds.end(), [&tag](const KindNames& k) { return k.tag == tag; });
    if (kind == kKinds.end())
        return {std::nullopt, fileName + ": a run record of an unknown kind (\"" + tag + "\")."};
    // The field readers share this text, so reading carries on past a bad field and the outcome is
    // decided once, at the end.
    std::string damage;
    JsonFields fields(root, {}, damage);
    RunRecord record;
    record.kind = kind->kind;
    record.started = fields.text("started");
    record.utcOffset = fields.optionalText("utcOffset");
    record.program = fields.text("program");
    record.instruments = instrumentsFrom(fields.object("instruments"));
    record.standards = StandardsFromJson(fields);
    const QJsonArray points = fields.array("points");
    for (qsizetype i = 0; i < points.size(); ++i)
        record.points.push_back(pointFrom(fields.element("points", points, i)));
    record.verdict = fields.text("verdict");
    record.budget = BudgetFromJson(fields);
    if (!damage.empty())
        return {std::nullopt, DamagedRecordError(fileName, "run record", damage)};
    return {record, {}};
}

// Goes by the name alone and never opens the file. "20261213-090507-powermeter.json" matches, as
// does the same name with "-2" before the extension; a well-formed name whose middle part is not a
// tag in kKinds does not.
bool IsRunRecordFile(const std::filesystem::path& file)
{
    static const std::regex name(R"((\d{8}-\d{6})-([a-z0-9]+)(-\d+)?\.json)");
    std::smatch match;
    // The match points into this string, so it must be a named variable that outlives the tag
    // comparison below.
    const std::string fileName = file.filename().string();
    return std::regex_match(fileName, match, name) &&
           std::any_of(kKinds.begin(), kKinds.end(), [&match](const KindNames& k) { return match[2] == k.tag; });
}

// The folder comes from the test set's serial number in the record, so the instruments must be
// filled in before saving.
platform::WriteResult WriteRunRecord(const std::filesystem::path& dataFolder, const RunRecord& record)
{
    return WriteNewRecord(RecordsFolder(dataFolder, record.instruments.testSetSerial), recordFileName(record),
                          RunRecordJson(record));
}

RunRecordHistory ReadRunRecords(const std::filesystem::path& dataFolder, const std::string& serial)
{
    RunRecordHistory history;
    ReadRecordFiles(RecordFiles(dataFolder, serial, IsRunRecordFile), ParseRunRecord, history.records, history.errors);
    return history;
}

std::optional<RunRecord> LatestRunRecord(const std::filesystem::path& dataFolder, const std::string& serial,
                                         RunKind kind)
{
    const RunRecordHistory history = ReadRunRecords(dataFolder, serial);
    // Records are oldest first, so searching from the back finds the newest of the kind.
    // Unreadable files are not among them: if the newest is damaged, an older one is returned, and
    // the errors are dropped here.
    const auto latest = std::find_if(history.records.rbegin(), history.records.rend(),
                                     [kind](const RunRecord& r) { return r.kind == kind; });
    if (latest == history.records.rend())
        return std::nullopt;
    return *latest;
}

}  // namespace results
