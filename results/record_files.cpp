/*
 * Gives the record kinds their common ground: where records lie, how they are named, listed and
 * written, and how shared parts go to JSON and back. A start time becomes a time stamp, the stamp
 * a file name, and WriteNewRecord looks for a free name before it writes. On the way back,
 * ReadJsonObject parses the text and the JsonFields readers pick out the parts. Those readers note
 * problems in their shared damage text, so a returned value counts only once the caller has looked
 * there. The writing and reading functions must agree on every key.
 */
#include "results/record_files.h"

#include "results/file_saver.h"
#include "results/run_record.h"

#include <QJsonDocument>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace results {

std::filesystem::path RecordsFolder(const std::filesystem::path& dataFolder, const std::string& serial)
{
    return dataFolder / "Calibration records" / FileNameSerial(serial);
}

std::vector<std::filesystem::path> RecordFiles(const std::filesystem::path& dataFolder, const std::string& serial,
                                               const std::function<bool(const std::filesystem::path&)>& wanted,
                                               std::size_t count)
{
    // A folder that cannot be opened, such as one not made yet, sets the error and leaves the loop
    // unentered, so the list is empty. An error while stepping on ends the loop and keeps the
    // files found so far.
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (std::filesystem::directory_iterator it(RecordsFolder(dataFolder, serial), error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().extension() == ".json" && wanted(it->path()))
            files.push_back(it->path());
    }
    // Directories are listed in no set order; sorting brings names that begin with a date and time
    // stamp into time order.
    std::sort(files.begin(), files.end());
    // Drops the oldest from the front: of 5 files with a count of 2, the first 3 go. The size
    // check must come first, as the default count is the largest size_t and would turn into -1 in
    // the cast.
    if (files.size() > count)
        files.erase(files.begin(), files.end() - static_cast<long>(count));
    return files;
}

std::string RecordTimeStamp(const std::tm& local)
{
    // Six ints of at most 11 characters, five separators and the closing null need 72 characters
    // at worst. In std::tm years count from 1900 and months from 0, so 126 and 11 print as
    // 2026-12.
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::string RecordUtcOffset(const std::tm& local)
{
    // tm_gmtoff holds seconds east of UTC. The sign is printed by itself and the parts from the
    // absolute value, or both could carry a minus: -12600 s is -210 minutes and gives "-03:30".
    const long minutes = local.tm_gmtoff / 60;
    char text[48];
    std::snprintf(text, sizeof text, "%c%02ld:%02ld", minutes < 0 ? '-' : '+', std::labs(minutes) / 60,
                  std::labs(minutes) % 60);
    return text;
}

std::string RecordFileStamp(const std::string& started)
{
    std::string stamp = started;
    // The dashes of the date must go before the T is turned into one, or that dash would be
    // removed too: "2026-12-13T09:05:07" ends as "20261213-090507".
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
    // Cutting 5 characters takes off ".json", so `name` must end with it: when "a.json" exists,
    // "a-2.json" is tried next. If exists itself fails it returns false, which ends the search and
    // leaves the failure to the write.
    for (int n = 2; std::filesystem::exists(path, error); ++n)
        path = folder / (name.substr(0, name.size() - 5) + "-" + std::to_string(n) + ".json");
    platform::WriteResult written = platform::WriteNewFile(path, text);
    if (!written)
        written.error = path.string() + " could not be written: " + written.error + ".";
    return written;
}

namespace {

// QString::fromStdString reads the bytes as UTF-8, so the record's strings must be UTF-8.
QString jsonText(const std::string& text)
{
    return QString::fromStdString(text);
}

}  // namespace

QJsonArray StandardsJson(const std::vector<StandardUse>& standards)
{
    QJsonArray array;
    for (const StandardUse& u : standards)
        array.append(QJsonObject{{"role", jsonText(u.role)},
                                 {"model", jsonText(u.model)},
                                 {"serial", jsonText(u.serial)},
                                 {"dueDate", jsonText(u.dueDate)},
                                 {"status", jsonText(u.status)},
                                 {"certificate", jsonText(u.certificate)}});
    return array;
}

std::vector<StandardUse> StandardsFromJson(JsonFields& record)
{
    std::vector<StandardUse> standards;
    const QJsonArray array = record.optionalArray("standards");
    for (qsizetype i = 0; i < array.size(); ++i) {
        // The braces evaluate their readers from left to right, so the first key noted as damaged
        // is the first in this order. Only the certificate may be missing without damage.
        JsonFields u = record.element("standards", array, i);
        standards.push_back({u.text("role"), u.text("model"), u.text("serial"), u.text("dueDate"), u.text("status"),
                             u.optionalText("certificate")});
    }
    return standards;
}

QJsonObject BudgetJson(const PowerBudgetBasis& budget)
{
    QJsonArray terms;
    for (const UncertaintyTerm& t : budget.terms)
        terms.append(QJsonObject{{"name", jsonText(t.name)},
                                 {"distribution", jsonText(t.distribution)},
                                 {"limitDb", t.limitDb},
                                 {"divisor", t.divisor},
                                 {"standardDb", t.standardDb}});
    return {{"sensorModel", jsonText(budget.sensorModel)},
            {"calFactorPercent", budget.sensor.calFactorPercent},
            {"calFactorIsLimit", budget.sensor.calFactorIsLimit},
            {"linearityPercent", budget.sensor.linearityPercent},
            {"sensorReflection", budget.sensor.reflection},
            {"source", jsonText(budget.source)},
            {"sourceReflection", budget.sourceReflection},
            {"terms", terms}};
}

std::optional<PowerBudgetBasis> BudgetFromJson(JsonFields& record)
{
    // No budget at all is a valid older record and gives nothing, with no damage noted. Once the
    // key is there, its parts are read with the strict readers.
    if (!record.has("budget"))
        return std::nullopt;
    JsonFields b = record.object("budget");
    PowerBudgetBasis budget;
    budget.sensorModel = b.text("sensorModel");
    // The sensor is filled by position, and this order differs from the one BudgetJson writes.
    // Three of the values are plain numbers, so swapping two would still compile.
    budget.sensor = {b.number("calFactorPercent"), b.number("linearityPercent"), b.number("sensorReflection"),
                     b.flag("calFactorIsLimit")};
    budget.source = b.text("source");
    budget.sourceReflection = b.number("sourceReflection");
    const QJsonArray terms = b.array("terms");
    for (qsizetype i = 0; i < terms.size(); ++i) {
        JsonFields t = b.element("terms", terms, i);
        budget.terms.push_back(
            {t.text("name"), t.text("distribution"), t.number("limitDb"), t.number("divisor"), t.number("standardDb")});
    }
    return budget;
}

QJsonValue OptionalNumberJson(const std::optional<double>& value)
{
    // None is written as null instead of leaving the key out, because JsonFields::numberOrNone
    // takes a missing key for damage.
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

JsonRead ReadJsonObject(const std::string& text, const std::string& fileName, const std::string& what)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return {std::nullopt, fileName + ": not a " + what + " (" + parseError.errorString().toStdString() +
                                  " at character " + std::to_string(parseError.offset) + ")."};
    // Valid JSON whose top level is an array passes without an error here, and object() then gives
    // an empty object.
    return {document.object(), {}};
}

}  // namespace results
