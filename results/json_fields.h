#pragma once

#include <QJsonArray>
#include <QJsonObject>

#include <optional>
#include <string>

namespace results {

// Reads a record's keys and keeps the first one that is missing or not of its kind, so that a
// record damaged in part is named as damaged (with the key) and never read as a run with fewer
// points or as a reading of none. Keys a later version added are read with the optional readers:
// older records lack them.
class JsonFields {
public:
    // `path` names the object inside the record ("points[3]"); `damage` collects the first problem
    // of every reader made from this one.
    JsonFields(QJsonObject object, std::string path, std::string& damage)
        : object_(std::move(object)), path_(std::move(path)), damage_(damage)
    {
    }

    std::string text(const char* key);
    std::string optionalText(const char* key);
    // A number, or null for none; a missing key or a word is damage.
    std::optional<double> numberOrNone(const char* key);
    double number(const char* key);
    int integer(const char* key);
    bool flag(const char* key);
    QJsonArray array(const char* key);
    QJsonArray optionalArray(const char* key);
    JsonFields object(const char* key);
    bool has(const char* key) const { return object_.contains(key); }
    // The reader of the `index`th object of an array read from `key`.
    JsonFields element(const char* key, const QJsonArray& array, qsizetype index);

    // Notes a problem with `key` found by the caller (a value outside what it may be).
    void damaged(const char* key, const std::string& what);

private:
    std::string keyPath(const char* key) const;
    std::optional<QJsonValue> found(const char* key);

    QJsonObject object_;
    std::string path_;
    std::string& damage_;
};

// "<file>: damaged: the key "points[3].reading" is missing." for a record `damage` was found in.
std::string DamagedRecordError(const std::string& fileName, const std::string& what, const std::string& damage);

}  // namespace results
