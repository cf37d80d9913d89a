/*
 * Loads a test's CSV table and checks it against a fixed schema of file name, column kinds and
 * column names. ReadTestTable looks up the schema, splits the file into lines, picks out the data
 * rows and tests each field by its column's kind. The first row that breaks the schema ends the
 * read with a message. Accepted fields stay text, so converting them is left to the caller.
 */
#include "option003/test_tables.h"

#include "platform/text.h"
#include "platform/text_file.h"

#include <cctype>

namespace option003 {
namespace {

enum class Field {
    Number,       // must hold a number
    Limit,        // a number, or empty for no limit
    NumberOrOff,  // a number or the word "off" in any case
    Text,         // used as written
    Count,        // a whole number
};

// The number of entries in `fields` is also the number of fields a data row must have, and
// `columns` has to name them in the same order, since the message about a wrong field count quotes
// both.
struct Schema {
    const char* file;
    std::vector<Field> fields;
    const char* columns;  // the column names, for messages
};

// The enum value is the index into the array, so the entries must stand in the order of
// TestTableId; a table added to one needs its place in the other. The array is static, so the
// returned reference stays valid after the call.
const Schema& schemaOf(TestTableId table)
{
    using F = Field;
    static const Schema schemas[] = {
        {"opt003fdpower.csv", {F::Number, F::Number, F::Limit, F::Limit}, "frequency, expected power, lower limit, upper limit"},
        {"opt003sdpower.csv", {F::Number, F::Number, F::Limit, F::Limit}, "frequency, expected power, lower limit, upper limit"},
        {"opt003demodpacc.csv", {F::Number, F::Number, F::Limit, F::Limit, F::Limit},
         "frequency, expected power, gain error lower and upper limit, SNR lower limit"},
        {"opt003demodffact.csv", {F::Number, F::Number, F::Number, F::Limit, F::Limit},
         "frequency, analyzer power, loopback level, lower limit, upper limit"},
        {"opt003demodestrho.csv", {F::Number, F::Number, F::Number, F::Limit, F::Limit},
         "frequency, loopback level, analyzer power, rho lower limit, rho upper limit"},
        {"opt003lbla.csv", {F::Number, F::Number, F::Number, F::NumberOrOff, F::Limit, F::Limit},
         "frequency, expected power, cell level, noise level or off, lower limit, upper limit"},
        {"opt003LBWQU.csv",
         {F::Number, F::Limit, F::Limit, F::Limit, F::Limit, F::Limit, F::Limit, F::Limit, F::Limit, F::Limit, F::Limit},
         "frequency and five pairs of limits (rho, frequency error, feedthrough, magnitude error, EVM)"},
        {"opt003LBWQU_WBCDMA.csv", {F::Number, F::Number, F::Limit, F::Limit, F::Limit, F::Limit, F::Limit, F::Limit},
         "frequency, source level and three pairs of limits (integrity, origin offset, EVM)"},
        {"downloadddc.csv", {F::Text, F::Count, F::Count}, "calibration file name, rows, columns plus one"},
    };
    return schemas[static_cast<std::size_t>(table)];
}

// An index into the lines counted from 0, so 6 is the seventh line of the file.
constexpr std::size_t kFirstDownloadLine = 6;

// A first field that begins as a number does ("96O", "-2x") was meant as a point's frequency:
// such a row is a point, and a broken one, never a heading to pass over.
bool meantAsNumber(const std::string& field)
{
    // Only the start is looked at: "-2x" passes its sign, meets the 2 and counts as a point, while
    // "Frequency" or a lone "-" does not.
    const std::string text = platform::trim(field);
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    if (i < text.size() && text[i] == '.')
        ++i;
    // The cast matters for bytes above 127: where char is signed they would be negative, and
    // std::isdigit is undefined for those.
    return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
}

// Says whether one field suits its column. Emptiness of a limit is tested on the untrimmed text,
// so a limit of blanks alone does not count as "no limit": it goes on to IsTableNumber, which
// finds no digit and rejects it.
bool fits(Field kind, const std::string& text)
{
    switch (kind) {
    case Field::Number:
        return IsTableNumber(text);
    case Field::Limit:
        return text.empty() || IsTableNumber(text);
    case Field::NumberOrOff:
        return IsTableNumber(text) || platform::equalsIgnoreCase(platform::trim(text), "off");
    case Field::Text:
        return true;
    case Field::Count:
        return platform::parseInteger(text).has_value();
    }
    return false;
}

}  // namespace

const char* TestTableFileName(TestTableId table)
{
    return schemaOf(table).file;
}

bool IsTableNumber(const std::string& field)
{
    // One pass over sign, digits, point and digits, which must use up the whole text and find a
    // digit on at least one side of the point. So "-20.5", "5." and ".5" are numbers; "." has no
    // digits, and "1e3" stops at the "e" with text left over.
    const std::string text = platform::trim(field);
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    const std::size_t digitsStart = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i;
    const bool integerDigits = i > digitsStart;
    bool fractionDigits = false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        const std::size_t fractionStart = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i;
        fractionDigits = i > fractionStart;
    }
    return i == text.size() && (integerDigits || fractionDigits);
}

TestTableRead ReadTestTable(const std::filesystem::path& programFolder, TestTableId id)
{
    const Schema& schema = schemaOf(id);
    const std::filesystem::path path = programFolder / "Scripts" / schema.file;
    TestTableRead read;
    const auto refuse = [&](std::size_t line, const std::string& reason) {
        const std::string at = line == 0 ? " " : ", line " + std::to_string(line) + ": ";
        read.error = "The test table " + path.string() + at + reason;
        read.problem = schema.file + at + reason;
        read.line = static_cast<int>(line);
        return read;
    };
    std::string text;
    if (!platform::ReadWholeFile(path, &text))
        return refuse(0, "cannot be opened.");
    const std::vector<std::string> lines = platform::splitLines(text);
    if (lines.size() == 1 && lines[0].empty())
        return refuse(0, "is empty: it needs a title line and its points.");
    read.table.title = platform::split(lines[0], ',').front();
    // The download table starts its rows with a file name, so a leading digit cannot mark them;
    // position and field count decide instead. A line there with another number of fields is
    // therefore passed over, and the count check below takes effect only for the other tables.
    const bool download = id == TestTableId::DownloadDdc;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty())
            continue;
        const std::vector<std::string> fields = platform::split(lines[i], ',');
        const bool dataRow = download ? i >= kFirstDownloadLine && fields.size() == schema.fields.size()
                                      : meantAsNumber(fields.front());
        if (!dataRow)
            continue;
        if (fields.size() != schema.fields.size()) {
            return refuse(i + 1, "a point needs " + std::to_string(schema.fields.size()) + " fields (" +
                                     schema.columns + "), this line has " + std::to_string(fields.size()) + ".");
        }
        for (std::size_t f = 0; f < fields.size(); ++f) {
            if (!fits(schema.fields[f], fields[f])) {
                return refuse(i + 1, "field " + std::to_string(f + 1) + " (\"" + fields[f] + "\") must be a number" +
                                         (schema.fields[f] == Field::Limit ? " or empty." : "."));
            }
        }
        read.table.rows.push_back({static_cast<int>(i + 1), fields});
    }
    read.ok = true;
    return read;
}

}  // namespace option003
