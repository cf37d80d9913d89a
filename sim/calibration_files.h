#pragma once

#include "sim/sim_instrument.h"
#include "sim/signal_model.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sim {

// One calibration file inside the test set: a date and a table of numbers whose highest row the
// writer sets.
struct CalibrationFile {
    std::string date;
    std::size_t columns = 0;
    std::vector<std::vector<double>> rows;
    // The test set checks a file as a whole: one that was delivered empty is invalid until every
    // value of it has been written in one write dialogue.
    bool valid = true;
};

// What the level-loss files hold when a bench is built: the factory's calibration of this very
// test set (it verifies), or generic data that fits no test set in particular (flat zero loss).
enum class LevelLossContents { Factory, Generic };

// The baseband generator's delay tables of the EGPRS hardware: as the factory leaves them (the
// reference values), or as a newly fitted board delivers them, a few values off.
enum class BbgenDelayContents { Reference, OffReference };

// The test set's calibration files. Writes go to the active data, which the test set uses at
// once; "store" makes them non-volatile; a power-on brings back what was stored. The level-loss
// files drive the level correction of the signal model.
class CalibrationFiles : public LevelLossTable {
public:
    CalibrationFiles(const std::vector<std::string>& catalogue, LevelLossContents contents, const BenchTruth& truth,
                     BbgenDelayContents bbgenDelays = BbgenDelayContents::Reference);

    const std::vector<std::string>& catalogue() const { return catalogue_; }
    bool has(const std::string& name) const { return active_.count(name) != 0; }
    const CalibrationFile& active(const std::string& name) const { return active_.at(name); }
    const CalibrationFile& stored(const std::string& name) const { return stored_.at(name); }

    // The write dialogue; each throws scpi::Error for a file, row or column the test set lacks.
    void setDate(const std::string& name, const std::string& date);
    void setHighestRow(const std::string& name, long long row);
    void begin();
    void end();
    void markInvalid(const std::string& name) { file(name).valid = false; }
    void write(const std::string& name, long long row, long long column, double value);
    double read(const std::string& name, long long row, long long column) const;

    // A store takes the active data as they are when it starts and makes them non-volatile when
    // it ends.
    using Contents = std::map<std::string, CalibrationFile>;
    Contents activeContents() const { return active_; }
    void commit(Contents stored) { stored_ = std::move(stored); }
    void powerOn()
    {
        active_ = stored_;
        open_ = false;
    }

    std::optional<double> levelLoss(int source, TestSetPort port, double frequencyHz, int column) const override;

    // The stored files as state lines, and back.
    void save(StateEntries& entries) const;
    void load(const std::string& name, const std::string& text);

    // The level-loss file of a source and port.
    static const char* LevelLossFile(int source, TestSetPort port);
    // Option 003's level factors of the cell generator (column 0) and the noise source (1).
    static constexpr const char* kLevelFactorsFile = "lss_digital_level_factors";
    // The baseband generator's delay tables of a source (1 or 2): 5 by 5 settings, and 5 data
    // delays in one column. The EGPRS hardware brings them whatever the catalogue lists.
    static std::string BbgenDelaySettingFile(int source);
    static std::string BbgenDataDelayFile(int source);

private:
    CalibrationFile& file(const std::string& name);
    const CalibrationFile& file(const std::string& name) const;

    std::vector<std::string> catalogue_;
    std::map<std::string, CalibrationFile> active_;
    std::map<std::string, CalibrationFile> stored_;
    bool open_ = false;
    // The values written since the dialogue began, per file, as row * columns + column.
    std::map<std::string, std::set<std::size_t>> written_;
};

}  // namespace sim
