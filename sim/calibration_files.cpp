/*
 * Keeps the test set's calibration tables in two maps, the active data that reads and writes work
 * on and the stored data that a power-on brings back. The constructor fills the active map, by
 * file name, with factory, generic or baseband delay tables and copies it to the stored one. A
 * write needs begin() first, and end() then judges from the cells noted in between whether a file
 * has become valid. levelLoss() looks up the active tables for the signal model, while save() and
 * load() turn stored tables into state text and back.
 */
#include "sim/calibration_files.h"

#include "platform/text.h"

#include <algorithm>
#include <stdexcept>

namespace sim {
namespace {

constexpr std::size_t kLevelLossColumns = 13;  // the frequency in Hz, then 12 attenuator columns

struct Shape {
    const char* name;
    std::size_t rows;
    std::size_t columns;
};

// The sizes of the files whose layout the program writes; any other file is one row wide.
constexpr Shape kShapes[] = {
    {"atn_aux_sys_rnge_cal1", 9, 12}, {"atn_aux_sys_rnge_cal2", 9, 12}, {"ri_aux_out_cable", 10, 2},
    {"rfsrc1_atten_cal", 10, 13},     {"rfsrc2_atten_cal", 10, 13},
    // Option 003's digital down-converter data: gain and phase per band, and the filter taps.
    {"ddc_iq_offset_cal", 4, 2},      {"ddc_gain_flatness_cal", 9, 3},
};

bool isLevelLossFile(const std::string& name)
{
    // The suffix is 15 characters long. The size test must come first: for a shorter name the
    // subtraction would wrap round, and at 14 characters it would equal npos, which rfind returns
    // when it finds nothing.
    return name.size() > 15 && name.rfind("_level_sys_loss") == name.size() - 15;
}

std::optional<std::pair<int, TestSetPort>> levelLossPath(const std::string& name)
{
    // Inverts LevelLossFile by trying its four combinations, so the names are spelled in one
    // place. A name that merely ends like a level-loss file gives nullopt.
    for (int source : {1, 2}) {
        for (TestSetPort port : {TestSetPort::RfInOut, TestSetPort::RfOutOnly}) {
            if (name == CalibrationFiles::LevelLossFile(source, port))
                return std::make_pair(source, port);
        }
    }
    return std::nullopt;
}

// The factory measured this very test set from 300 MHz to 3 GHz in 100 MHz steps and left a few
// hundredths of a dB of its own error in the data.
CalibrationFile factoryLevelLoss(int source, TestSetPort port, const BenchTruth& truth)
{
    // Gives 28 rows of 13 values, in the rising frequency order that levelLoss relies on.
    CalibrationFile file{"01/15/2026", kLevelLossColumns, {}};
    for (int megahertz = 300; megahertz <= 3000; megahertz += 100) {
        const double hertz = megahertz * 1e6;
        std::vector<double> row{hertz};
        for (int column = 1; column <= 12; ++column) {
            // The remainder runs from 0 to 4, so the residual lies between -0.03 and +0.03 dB and
            // is the same in each run. At 300 MHz, column 1: (3 + 1) % 5 = 4, less 2 is 2, giving
            // +0.03 dB.
            const double residual = 0.03 * ((megahertz / 100 + column) % 5 - 2) / 2.0;
            // The sign is turned: a source that is 0.2 dB too high is entered as -0.2 dB, plus the
            // residual.
            row.push_back(-truth.sourceError(source, port, hertz, column) + residual);
        }
        file.rows.push_back(row);
    }
    return file;
}

CalibrationFile genericFile(const std::string& name)
{
    // This test comes before the table of shapes because level-loss files need real frequencies in
    // column 0 even when all their losses are zero.
    if (isLevelLossFile(name)) {
        CalibrationFile file{"01/01/2000", kLevelLossColumns, {}};
        for (int megahertz = 300; megahertz <= 3000; megahertz += 100) {
            std::vector<double> row(kLevelLossColumns, 0.0);
            row[0] = megahertz * 1e6;
            file.rows.push_back(row);
        }
        return file;
    }
    for (const Shape& shape : kShapes) {
        if (name == shape.name)
            return {"01/01/2000", shape.columns, std::vector<std::vector<double>>(shape.rows, std::vector<double>(shape.columns))};
    }
    // A name without a known shape gets a single row of 13 zeros.
    return {"01/01/2000", kLevelLossColumns, {std::vector<double>(kLevelLossColumns)}};
}

std::string formatValue(double value)
{
    // The text must read back as the same double, or a table would drift each time it passes
    // through save and load.
    return platform::formatRoundTrip(value);
}

// The reference values of the baseband generator's delay tables, and where a newly fitted board
// differs from them.
constexpr double kReferenceDelaySettings[5][5] = {
    {36, 60, 87, 84, 60}, {36, 60, 87, 84, 60}, {0, 0, 0, 0, 0}, {36, 60, 87, 0, 0}, {0, 0, 0, 0, 0}};
constexpr double kReferenceDataDelays[5] = {0.000646098, 0, 0.00003367, 0.00003367, 0};

CalibrationFile bbgenDelaySettings(int source, BbgenDelayContents contents)
{
    CalibrationFile file{"01/15/2026", 5, {}};
    for (const auto& row : kReferenceDelaySettings)
        file.rows.emplace_back(std::begin(row), std::end(row));
    // One setting in row 3 moves by 12: for source 1 column 3 goes from 0 to 12, for source 2
    // column 1 goes from 60 to 72.
    if (contents == BbgenDelayContents::OffReference)
        file.rows[3][source == 1 ? 3 : 1] += 12;
    return file;
}

CalibrationFile bbgenDataDelays(int source, BbgenDelayContents contents)
{
    CalibrationFile file{"01/15/2026", 1, {}};
    for (double delay : kReferenceDataDelays)
        file.rows.push_back({delay});
    // Source 1 keeps the reference delays even on an off-reference board; for source 2 just the
    // first delay differs.
    if (contents == BbgenDelayContents::OffReference && source == 2)
        file.rows[0][0] = 0.000612;
    return file;
}

}  // namespace

const char* CalibrationFiles::LevelLossFile(int source, TestSetPort port)
{
    // Any source other than 2 is given the file of source 1.
    if (port == TestSetPort::RfOutOnly)
        return source == 2 ? "rfsrc2_aux_level_sys_loss" : "rfsrc1_aux_level_sys_loss";
    return source == 2 ? "rfsrc2_level_sys_loss" : "rfsrc1_level_sys_loss";
}

std::string CalibrationFiles::BbgenDelaySettingFile(int source)
{
    return "tdma_bbgen_delay_setting" + std::to_string(source);
}

std::string CalibrationFiles::BbgenDataDelayFile(int source)
{
    return "tdma_bbgen_data_delay" + std::to_string(source);
}

CalibrationFiles::CalibrationFiles(const std::vector<std::string>& catalogue, LevelLossContents contents,
                                   const BenchTruth& truth, BbgenDelayContents bbgenDelays)
    : catalogue_(catalogue)
{
    // These four files go into active_ without being added to catalogue_, so has() can find files
    // that catalogue() does not list.
    for (int source : {1, 2}) {
        active_[BbgenDelaySettingFile(source)] = bbgenDelaySettings(source, bbgenDelays);
        active_[BbgenDataDelayFile(source)] = bbgenDataDelays(source, bbgenDelays);
    }
    for (const std::string& name : catalogue_) {
        // Factory data needs both a path and the Factory setting; a level-loss name outside the
        // four paths still falls to genericFile.
        const std::optional<std::pair<int, TestSetPort>> path = levelLossPath(name);
        active_[name] = path && contents == LevelLossContents::Factory ? factoryLevelLoss(path->first, path->second, truth)
                                                                         : genericFile(name);
        // The cell generator's and the noise source's level factors, as the factory measured them.
        if (name == kLevelFactorsFile)
            active_[name] = {"01/15/2026", 2, {{truth.cellLevelFactor(), truth.awgnLevelFactor()}}};
    }
    // Both maps start equal, so a power-on before the first commit brings back the delivered data.
    // This must follow the loops that fill active_.
    stored_ = active_;
}

CalibrationFile& CalibrationFiles::file(const std::string& name)
{
    // Looks up with find, since operator[] would silently create an empty file for an unknown
    // name.
    const auto found = active_.find(name);
    if (found == active_.end())
        throw scpi::Error(-224, "Illegal parameter value");
    return found->second;
}

const CalibrationFile& CalibrationFiles::file(const std::string& name) const
{
    const auto found = active_.find(name);
    if (found == active_.end())
        throw scpi::Error(-224, "Illegal parameter value");
    return found->second;
}

void CalibrationFiles::setDate(const std::string& name, const std::string& date)
{
    file(name).date = date;
}

void CalibrationFiles::setHighestRow(const std::string& name, long long row)
{
    CalibrationFile& target = file(name);
    // The row is an index counted from 0, so at most 1000 rows are possible.
    if (row < 0 || row > 999)
        throw scpi::Error(-222, "Data out of range");
    // Highest row 9 gives ten rows. Rows that remain keep their values, added ones are zero and as
    // wide as the file, and rows beyond the new end are dropped.
    target.rows.resize(static_cast<std::size_t>(row) + 1, std::vector<double>(target.columns));
}

void CalibrationFiles::begin()
{
    open_ = true;
    // Cells noted in an earlier dialogue must not count towards completing a file in this one.
    written_.clear();
}

void CalibrationFiles::end()
{
    for (const auto& [name, cells] : written_) {
        CalibrationFile& target = file(name);
        // The set holds each cell once, so a 10 by 2 file needs 20 different cells, not 20 writes.
        // A file written in part keeps the validity it had.
        if (cells.size() == target.rows.size() * target.columns)
            target.valid = true;
    }
    written_.clear();
    open_ = false;
}

void CalibrationFiles::write(const std::string& name, long long row, long long column, double value)
{
    // The lookup precedes the check of the dialogue, so an unknown file is reported as -224 even
    // when no dialogue is open.
    CalibrationFile& target = file(name);
    if (!open_)
        throw scpi::Error(-221, "Settings conflict");
    if (row < 0 || column < 0 || static_cast<std::size_t>(row) >= target.rows.size() ||
        static_cast<std::size_t>(column) >= target.columns)
        throw scpi::Error(-222, "Data out of range");
    target.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = value;
    // Numbers the cells row by row: row 2, column 3 of a 13-column file is 2 * 13 + 3 = 29.
    // Writing a cell again adds nothing to the count.
    written_[name].insert(static_cast<std::size_t>(row) * target.columns + static_cast<std::size_t>(column));
}

double CalibrationFiles::read(const std::string& name, long long row, long long column) const
{
    // Reads the active data, with or without an open dialogue, so a value just written can be read
    // back before it is stored.
    const CalibrationFile& source = file(name);
    if (row < 0 || column < 0 || static_cast<std::size_t>(row) >= source.rows.size() ||
        static_cast<std::size_t>(column) >= source.columns)
        throw scpi::Error(-222, "Data out of range");
    return source.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

std::optional<double> CalibrationFiles::levelLoss(int source, TestSetPort port, double frequencyHz, int column) const
{
    const auto found = active_.find(LevelLossFile(source, port));
    // Column 0 holds the frequencies, so a loss can be asked for from column 1 up to 12 in a
    // 13-column file. Anything else gives nullopt instead of an error.
    if (found == active_.end() || found->second.rows.empty() || column < 1 ||
        static_cast<std::size_t>(column) >= found->second.columns)
        return std::nullopt;
    const auto& rows = found->second.rows;
    const auto c = static_cast<std::size_t>(column);
    // The rows stand in frequency order (column 0, in Hz); between two rows the test set
    // interpolates, outside them it takes the nearest.
    if (frequencyHz <= rows.front()[0])
        return rows.front()[c];
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const double low = rows[r - 1][0];
        const double high = rows[r][0];
        // Rows with equal frequencies are passed over, which keeps the division below from
        // dividing by zero. Rows that setHighestRow has just added all hold 0 Hz.
        if (frequencyHz <= high && high > low) {
            // At 350 MHz between rows at 300 and 400 MHz the fraction is 0.5, so losses of -0.2
            // and -0.4 dB give -0.3 dB.
            const double fraction = (frequencyHz - low) / (high - low);
            return rows[r - 1][c] + fraction * (rows[r][c] - rows[r - 1][c]);
        }
    }
    return rows.back()[c];
}

void CalibrationFiles::save(StateEntries& entries) const
{
    for (const auto& [name, file] : stored_) {
        // The text is date|columns|values, with commas between values and semicolons between rows;
        // a 2 by 2 table reads 1,2;3,4 in its last field. load() depends on these separators.
        std::string text = file.date + "|" + std::to_string(file.columns) + "|";
        for (std::size_t r = 0; r < file.rows.size(); ++r) {
            for (std::size_t c = 0; c < file.rows[r].size(); ++c)
                text += (c == 0 ? (r == 0 ? "" : ";") : ",") + formatValue(file.rows[r][c]);
        }
        // The fourth field appears for invalid files alone, so three fields mean a valid one.
        entries.emplace_back("CalFile." + name, file.valid ? text : text + "|invalid");
    }
}

void CalibrationFiles::load(const std::string& name, const std::string& text)
{
    const std::vector<std::string> parts = platform::split(text, '|');
    // Only a name already in active_ is accepted, so a state file cannot add a file to the test
    // set.
    if (parts.size() < 3 || parts.size() > 4 || (parts.size() == 4 && parts[3] != "invalid") || active_.count(name) == 0)
        throw std::invalid_argument("calibration file \"" + name + "\" in the state file is not one of this test set's");
    CalibrationFile file{parts[0], 0, {}, parts.size() == 3};
    const std::optional<long long> columns = platform::parseInteger(parts[1]);
    if (!columns || *columns <= 0 || *columns > 64)
        throw std::invalid_argument("calibration file \"" + name + "\" has no column count");
    file.columns = static_cast<std::size_t>(*columns);
    for (const std::string& rowText : platform::split(parts[2], ';')) {
        std::vector<double> row;
        for (const std::string& value : platform::split(rowText, ',')) {
            const std::optional<double> number = platform::parseDecimal(value);
            if (!number)
                throw std::invalid_argument("calibration file \"" + name + "\" holds \"" + value + "\", no number");
            row.push_back(*number);
        }
        // read, write and levelLoss check a column against the file's column count and then index
        // the row directly, so each row must have exactly that width.
        if (row.size() != file.columns)
            throw std::invalid_argument("calibration file \"" + name + "\" has a row of the wrong width");
        file.rows.push_back(std::move(row));
    }
    // Both maps change only after the whole text has parsed, so a bad entry leaves the old file in
    // place. The copy must come before the move, which empties the local file.
    stored_[name] = file;
    active_[name] = std::move(file);
}

}  // namespace sim
