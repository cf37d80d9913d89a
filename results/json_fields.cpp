/*
 * Reads typed values out of one JSON object and notes the first thing wrong with it. The readers
 * fetch their key through found, check its kind and, on a problem, call damaged and still return a
 * plain value such as an empty text or 0. A caller can therefore read a whole record in one go,
 * but must check the damage string before using the result. Readers made by object and element
 * share that string by reference, so it has to outlive them.
 */
#include "results/json_fields.h"

#include <cmath>

namespace results {

std::string JsonFields::keyPath(const char* key) const
{
    return path_.empty() ? std::string(key) : path_ + "." + key;
}

void JsonFields::damaged(const char* key, const std::string& what)
{
    // A later problem is often the result of the first: when "budget" is not an object, its keys
    // look missing too, and the first message is the one to keep.
    if (damage_.empty())
        damage_ = "the key \"" + keyPath(key) + "\" " + what;
}

std::optional<QJsonValue> JsonFields::found(const char* key)
{
    if (!object_.contains(key)) {
        damaged(key, "is missing");
        return std::nullopt;
    }
    return object_.value(key);
}

std::string JsonFields::text(const char* key)
{
    const std::optional<QJsonValue> value = found(key);
    if (value && !value->isString())
        damaged(key, "is not a text");
    return value ? value->toString().toStdString() : std::string();
}

std::string JsonFields::optionalText(const char* key)
{
    // Only a missing key is excused; a null or a number under it is still damage.
    return has(key) ? text(key) : std::string();
}

std::optional<double> JsonFields::numberOrNone(const char* key)
{
    const std::optional<QJsonValue> value = found(key);
    // Null is a proper answer here, whereas number treats it as damage.
    if (!value || value->isNull())
        return std::nullopt;
    if (!value->isDouble() || !std::isfinite(value->toDouble())) {
        damaged(key, "is not a number");
        return std::nullopt;
    }
    return value->toDouble();
}

double JsonFields::number(const char* key)
{
    const std::optional<QJsonValue> value = found(key);
    if (value && !value->isDouble())
        damaged(key, "is not a number");
    return value ? value->toDouble() : 0.0;
}

int JsonFields::integer(const char* key)
{
    const double value = number(key);
    // A missing key arrives as 0, which passes; 2.5 differs from its floor 2 and is noted.
    if (value != std::floor(value))
        damaged(key, "is not a whole number");
    return static_cast<int>(value);
}

bool JsonFields::flag(const char* key)
{
    const std::optional<QJsonValue> value = found(key);
    if (value && !value->isBool())
        damaged(key, "is not true or false");
    return value && value->toBool();
}

QJsonArray JsonFields::array(const char* key)
{
    const std::optional<QJsonValue> value = found(key);
    if (value && !value->isArray())
        damaged(key, "is not a list");
    return value ? value->toArray() : QJsonArray();
}

QJsonArray JsonFields::optionalArray(const char* key)
{
    return has(key) ? array(key) : QJsonArray();
}

JsonFields JsonFields::object(const char* key)
{
    const std::optional<QJsonValue> value = found(key);
    if (value && !value->isObject())
        damaged(key, "is not an object");
    return {value ? value->toObject() : QJsonObject(), keyPath(key), damage_};
}

JsonFields JsonFields::element(const char* key, const QJsonArray& array, qsizetype index)
{
    const std::string where = keyPath(key) + "[" + std::to_string(index) + "]";
    const QJsonValue value = array.at(index);
    // Set directly, since damaged would add a key to a path that already ends in the index.
    if (!value.isObject() && damage_.empty())
        damage_ = "the item \"" + where + "\" is not an object";
    return {value.toObject(), where, damage_};
}

std::string DamagedRecordError(const std::string& fileName, const std::string& what, const std::string& damage)
{
    return fileName + ": a damaged " + what + ": " + damage + ".";
}

}  // namespace results
