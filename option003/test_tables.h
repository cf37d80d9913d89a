#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace option003 {

// The CSV tables the Option 003 tests take their points and limits from, in the program's
// "Scripts" folder.
enum class TestTableId {
    FastDetectorPower,   // opt003fdpower.csv
    SlowDetectorPower,   // opt003sdpower.csv
    DemodPowerAccuracy,  // opt003demodpacc.csv
    DemodFormatFactor,   // opt003demodffact.csv
    DemodEstimatedRho,   // opt003demodestrho.csv
    LoopbackLevel,       // opt003lbla.csv
    WaveformQuality,     // opt003LBWQU.csv
    WaveformQualityWcdma,  // opt003LBWQU_WBCDMA.csv
    DownloadDdc,         // downloadddc.csv
};

const char* TestTableFileName(TestTableId table);

struct TestTableRow {
    int lineNumber;  // 1-based, for messages
    std::vector<std::string> fields;  // exactly as written
};

struct TestTable {
    std::string title;  // the first field of the first line
    std::vector<TestTableRow> rows;
};

struct TestTableRead {
    bool ok = false;
    TestTable table;  // its title too when the table could be read that far
    std::string error;    // for the engineer: names the file with its folder, and the line
    std::string problem;  // for the report: the same with the file's name alone
    int line = 0;         // 1-based, of the row refused; 0 when the table as a whole was
};

// Reads a table. Lines that are not data rows (empty, headings, comments) are passed over. A
// data row (its first field begins as a number does, "96O" too; in the download table every line
// from the seventh with three fields) must have the table's number of fields, and its number and
// limit columns must hold numbers (a limit may be empty: no limit on that side). Anything else
// stops the read with a message naming the file and line, so a test never runs on a broken table,
// a made-up limit or with a point quietly left out.
TestTableRead ReadTestTable(const std::filesystem::path& programFolder, TestTableId table);

// A number as the tables write it: an optional sign, digits, and an optional decimal part, with
// blanks around it allowed as the system's number conversion passes over them ("450, -20").
bool IsTableNumber(const std::string& field);

}  // namespace option003
