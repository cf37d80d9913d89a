/*
 * Reads the two kinds of generic calibration data files into a CalTable and refuses a file whole
 * when a needed part is missing or is no number. ReadLevelLossGeneric cuts the text at semicolons
 * and takes the table size from the file, while ReadRfioGeneric goes by lines and takes the size
 * from its caller. Both compare the number of entries with that size before they convert a value.
 * A problem leaves through failure(), whose result carries an empty table, so values collected up
 * to then are dropped.
 */
#include "sourcecal/generic_data.h"

#include "platform/text.h"
#include "platform/text_file.h"

#include <cctype>
#include <cmath>

namespace sourcecal {
namespace {

GenericRead failure(const std::filesystem::path& file, const std::string& problem)
{
    return {false, {}, "The generic data file " + file.string() + " " + problem};
}

// The line a position of the text stands on, counted from 1.
int lineOf(const std::string& text, std::size_t position)
{
    int line = 1;
    for (std::size_t i = 0; i < position && i < text.size(); ++i)
        line += text[i] == '\n' ? 1 : 0;
    return line;
}

// The number a line starts with ("0.5 dB" reads 0.5), or nothing.
std::optional<double> leadingNumber(const std::string& line)
{
    std::size_t end = 0;
    // Blanks are skipped here, but not tabs: a line that starts with a tab ends up as an empty
    // piece of text for parseDecimal.
    while (end < line.size() && line[end] == ' ')
        ++end;
    const std::size_t start = end;
    if (end < line.size() && (line[end] == '+' || line[end] == '-'))
        ++end;
    while (end < line.size() && (std::isdigit(static_cast<unsigned char>(line[end])) != 0 || line[end] == '.'))
        ++end;
    // An E belongs to the number only with a digit behind it, after an optional sign. "1.5E-3 dB"
    // is taken up to the 3, while "1.5E" and "1.5Ex" give 1.5, because end still stands on the E.
    if (end < line.size() && (line[end] == 'E' || line[end] == 'e')) {
        std::size_t exponent = end + 1;
        if (exponent < line.size() && (line[exponent] == '+' || line[exponent] == '-'))
            ++exponent;
        if (exponent < line.size() && std::isdigit(static_cast<unsigned char>(line[exponent])) != 0) {
            end = exponent;
            while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end])) != 0)
                ++end;
        }
    }
    return platform::parseDecimal(line.substr(start, end - start));
}

}  // namespace

std::filesystem::path GenericDataFile(const std::filesystem::path& programFolder, const std::string& calFile)
{
    return programFolder / "ModGenericData" / (calFile + ".txt");
}

GenericRead ReadLevelLossGeneric(const std::filesystem::path& file)
{
    std::string text;
    if (!platform::ReadWholeFile(file, &text))
        return failure(file, "cannot be opened.");
    std::vector<std::string> fields;
    std::vector<std::size_t> starts;
    std::size_t start = 0;
    for (;;) {
        // The last field has no semicolon behind it, so an empty text still gives one field and a
        // closing semicolon gives one more, empty field. starts grows in step with fields, so that
        // an error message can turn a field's index into a line.
        const std::size_t end = text.find(';', start);
        fields.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        starts.push_back(start);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // The fixed indexes 1 to 3 used below rely on this check, and so does fields.size() - 4 in a
    // later message, which would wrap around with fewer fields.
    if (fields.size() < 4)
        return failure(file, "holds " + std::to_string(fields.size()) +
                                 " fields; it needs a date, a row count and a column count before its values.");
    const std::optional<long long> rows = platform::parseInteger(fields[2]);
    const std::optional<long long> columns = platform::parseInteger(fields[3]);
    // The bounds on rows and columns keep the casts to std::size_t exact and the product of the
    // two at 64,000 or less.
    if (!rows || *rows <= 0 || *rows > 1000)
        return failure(file, "line " + std::to_string(lineOf(text, starts[2])) + ": the row count \"" +
                                 platform::trim(fields[2]) + "\" is no whole number from 1 to 1000.");
    if (!columns || *columns <= 0 || *columns > 64)
        return failure(file, "line " + std::to_string(lineOf(text, starts[3])) + ": the column count \"" +
                                 platform::trim(fields[3]) + "\" is no whole number from 1 to 64.");
    GenericRead read;
    read.table = {platform::trim(fields[1]), static_cast<std::size_t>(*rows), static_cast<std::size_t>(*columns), {}};
    const std::size_t count = read.table.rows * read.table.columns;
    // Too few values are refused, but fields after the last needed one are ignored, such as the
    // empty one behind a closing semicolon.
    if (fields.size() < 4 + count)
        return failure(file, "holds " + std::to_string(fields.size() - 4) + " values where " +
                                 std::to_string(*rows) + " rows of " + std::to_string(*columns) + " columns need " +
                                 std::to_string(count) + ".");
    for (std::size_t i = 0; i < count; ++i) {
        const std::optional<double> value = platform::parseDecimal(fields[4 + i]);
        // Row and column in the message count from 0: with 4 columns, i = 6 is row 1, column 2.
        if (!value || !std::isfinite(*value))
            return failure(file, "line " + std::to_string(lineOf(text, starts[4 + i])) + ": the value of row " +
                                     std::to_string(i / read.table.columns) + ", column " +
                                     std::to_string(i % read.table.columns) + " (\"" + platform::trim(fields[4 + i]) +
                                     "\") is no number.");
        read.table.values.push_back(*value);
    }
    read.ok = true;
    return read;
}

GenericRead ReadRfioGeneric(const std::filesystem::path& file, std::size_t rows, std::size_t columns)
{
    std::string text;
    if (!platform::ReadWholeFile(file, &text))
        return failure(file, "cannot be opened.");
    const std::vector<std::string> lines = platform::splitLines(text);
    const std::size_t count = rows * columns;
    // The first line holds no value and is not looked at. The message tests for an empty file
    // because size() - 1 would wrap around there.
    if (lines.size() < 1 + count)
        return failure(file, "holds " + std::to_string(lines.empty() ? 0 : lines.size() - 1) + " value lines where " +
                                 std::to_string(rows) + " rows of " + std::to_string(columns) + " columns need " +
                                 std::to_string(count) + ".");
    GenericRead read;
    read.table = {{}, rows, columns, {}};
    for (std::size_t i = 0; i < count; ++i) {
        // i = 0 reads lines[1], the second line of the file, which is why the message names line i
        // + 2.
        const std::optional<double> value = leadingNumber(lines[1 + i]);
        if (!value || !std::isfinite(*value))
            return failure(file, "line " + std::to_string(i + 2) + " (\"" + lines[1 + i] + "\") does not start with a number.");
        read.table.values.push_back(*value);
    }
    read.ok = true;
    return read;
}

}  // namespace sourcecal
