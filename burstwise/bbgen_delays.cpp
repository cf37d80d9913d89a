#include "burstwise/bbgen_delays.h"

#include "platform/program_end.h"
#include "platform/text.h"
#include "platform/text_file.h"

#include <span>

namespace burstwise {
namespace {

// Reads a reference file, one value a line, into `values`. False when the file is not there; a
// file that cannot be used sets `problem`.
bool readReferenceFile(const std::filesystem::path& file, std::span<double> values, std::optional<std::string>& problem)
{
    std::string text;
    if (!platform::ReadWholeFile(file, &text))
        return false;
    std::vector<std::string> lines = platform::splitLines(text);
    // Blank lines at the very end, the last line end among them, hold no values.
    while (!lines.empty() && platform::trim(lines.back()).empty())
        lines.pop_back();
    const std::string holds = "it must hold " + std::to_string(values.size()) + " values";
    std::vector<double> read;
    for (std::size_t n = 0; n < lines.size() || n < values.size(); ++n) {
        const std::string where = file.string() + ", line " + std::to_string(n + 1);
        if (n >= lines.size()) {
            problem = where + ": the file ends there, but " + holds;
            return true;
        }
        // The whole line is the number, as the test set writes one: a decimal comma or a unit after
        // it would otherwise be read as its leading digits, and an empty line as a 0 that moves
        // every value after it one row down.
        const std::string line = platform::trim(lines[n]);
        if (line.empty()) {
            problem = where + ": an empty line is not a number";
            return true;
        }
        if (n >= values.size()) {
            problem = where + ": \"" + line + "\" is one line too many, " + holds;
            return true;
        }
        const std::optional<double> number = platform::parseDecimal(line);
        if (!number) {
            problem = where + ": \"" + line + "\" is not a number written with a decimal point";
            return true;
        }
        read.push_back(*number);
    }
    std::copy(read.begin(), read.end(), values.begin());
    return true;
}

std::string settingAddress(int source, int index)
{
    return "'tdma_bbgen_delay_setting" + std::to_string(source) + "'," + std::to_string(index / 5) + "," +
           std::to_string(index % 5);
}

std::string dataDelayAddress(int source, int row)
{
    return "'tdma_bbgen_data_delay" + std::to_string(source) + "'," + std::to_string(row) + ",0";
}

using Address = std::string (*)(int source, int index);

// One table of both sources as the test set holds it: source 1's values, then source 2's; a
// value whose reply was no number is nothing. Nothing at all when a query timed out.
template <std::size_t N>
std::optional<std::vector<std::optional<double>>> readTables(clsVisa& visa, visa::ViSession vi, Address address)
{
    std::vector<std::optional<double>> values;
    for (int source : {1, 2}) {
        for (int index = 0; index < static_cast<int>(N); ++index) {
            std::string reply;
            if (visa.queryInstrument(vi, "PL13:CAL:DATA? " + address(source, index), reply))
                return std::nullopt;
            values.push_back(platform::parseDecimal(reply));
        }
    }
    return values;
}

template <std::size_t N>
bool differs(const std::vector<std::optional<double>>& held, const std::array<double, N>& reference)
{
    for (std::size_t i = 0; i < held.size(); ++i) {
        if (held[i] != reference[i % N])
            return true;
    }
    return false;
}

// Writes one table of both sources, `values` as readTables lays them out; true when the test set
// refused any of it.
bool write(clsVisa& visa, visa::ViSession vi, const std::vector<double>& values, Address address)
{
    const int perSource = static_cast<int>(values.size() / 2);
    bool refused = visa.sendWithStatusCheck(vi, false, "PL13:CAL:BEG");
    for (int source : {1, 2}) {
        for (int index = 0; index < perSource; ++index) {
            const std::string value =
                platform::formatRoundTrip(values[static_cast<std::size_t>((source - 1) * perSource + index)]);
            refused = visa.sendWithStatusCheck(vi, false, "PL13:CAL:DATA " + address(source, index) + "," + value) || refused;
        }
    }
    return visa.sendWithStatusCheck(vi, false, "PL13:CAL:END") || refused;
}

template <std::size_t N>
std::vector<double> bothSources(const std::array<double, N>& reference)
{
    std::vector<double> values(reference.begin(), reference.end());
    values.insert(values.end(), reference.begin(), reference.end());
    return values;
}

// A table of the test set read back for writing back; nothing when a value of it could not be read.
std::optional<std::vector<double>> asRead(const std::vector<std::optional<double>>& held)
{
    std::vector<double> values;
    for (const std::optional<double>& value : held) {
        if (!value)
            return std::nullopt;
        values.push_back(*value);
    }
    return values;
}

// Half-written tables must not stay in the test set: a store, this program's or any later one's,
// would make them permanent. Writes back what the tables that were written held before; false when
// a value of them could not be read or the test set refused it.
bool writeBack(clsVisa& visa, visa::ViSession vi, const std::vector<std::optional<double>>& settings,
               const std::vector<std::optional<double>>& dataDelays, bool settingsWritten, bool dataWritten)
{
    const std::optional<std::vector<double>> oldSettings = asRead(settings);
    const std::optional<std::vector<double>> oldData = asRead(dataDelays);
    bool restored = oldSettings && oldData;
    if (restored && settingsWritten)
        restored = !write(visa, vi, *oldSettings, settingAddress);
    if (restored && dataWritten)
        restored = !write(visa, vi, *oldData, dataDelayAddress);
    return restored;
}

// Waits for the store to finish: true when the test set said it did.
bool storeFinished(clsVisa& visa, visa::ViSession vi)
{
    platform::Clock& clock = visa.clock();
    const std::int64_t start = clock.nowMs();
    while (clock.nowMs() - start <= kStoreLimitMs) {
        std::string reply;
        if (visa.queryInstrument(vi, "SYSTem:SYNC?", reply))
            return false;
        if (platform::leadingDecimal(reply).value_or(0) == 1)
            return true;
        clock.pumpEvents();
    }
    return false;
}

}  // namespace

DelayReferences ReadDelayReferences(const std::filesystem::path& programFolder)
{
    DelayReferences references;
    std::optional<std::string> problem;
    if (readReferenceFile(programFolder / kDelaySettingFile, references.delaySettingTable, problem) && !problem)
        references.delaySettingFromDefaults = false;
    if (!problem && readReferenceFile(programFolder / kDataDelayFile, references.dataDelayTable, problem) && !problem)
        references.dataDelayFromDefaults = false;
    references.problem = problem;
    return references;
}

std::string CalibrationMarker(const DelayReferences& references)
{
    return std::string("C:") + (references.delaySettingFromDefaults ? "H" : "D") +
           (references.dataDelayFromDefaults ? "H" : "D");
}

DelayCalibration CalibrateBbgenDelays(clsVisa& visa, visa::ViSession vi, const DelayReferences& references)
{
    DelayCalibration result;
    if (references.problem) {
        result.failure = "The baseband generator delays were not calibrated: " + *references.problem;
        return result;
    }
    // A comparison that could not be made says nothing: nothing is written on half a comparison.
    const auto settings = readTables<25>(visa, vi, settingAddress);
    const auto dataDelays = settings ? readTables<5>(visa, vi, dataDelayAddress) : std::nullopt;
    if (!settings || !dataDelays) {
        result.failure = "The test set did not answer while its baseband generator delay tables were compared; "
                         "nothing was written.";
        return result;
    }
    result.settingsDiffered = differs(*settings, references.delaySettingTable);
    result.dataDiffered = differs(*dataDelays, references.dataDelayTable);
    bool refused = false;
    if (result.settingsDiffered)
        refused = write(visa, vi, bothSources(references.delaySettingTable), settingAddress);
    // The program ended in this wait (Quit) would leave the test set half the references.
    platform::WithLastStep([&visa] { visa.clock().waitMs(1000); },
                           [&] { writeBack(visa, vi, *settings, *dataDelays, result.settingsDiffered, false); });
    if (result.dataDiffered)
        refused = write(visa, vi, bothSources(references.dataDelayTable), dataDelayAddress) || refused;
    if (!result.wrote())
        return result;
    if (refused) {
        const bool restored = writeBack(visa, vi, *settings, *dataDelays, result.settingsDiffered, result.dataDiffered);
        result.failure = std::string("The test set did not take the baseband generator delay values; nothing was stored. ") +
                         (restored ? "Its delay tables were written back as they were."
                                   : "Its delay tables could not be written back as they were: switch the test set off "
                                     "and on before anything stores its calibration data, so that it takes up its "
                                     "stored tables again.");
        return result;
    }
    // The store's own write and the error queue tell as much as the sync does: a store the test
    // set never took reads as finished at once.
    bool storeFailed = visa.sendWithStatusCheck(vi, false, "PL13:CAL:STOR");
    visa.clock().waitFor(3000, "The test set is storing the baseband generator delays");
    storeFailed = storeFailed || !storeFinished(visa, vi) || visa.errorQueued(vi);
    if (storeFailed)
        result.failure = "The test set did not confirm that it stored the baseband generator delay values.";
    return result;
}

}  // namespace burstwise
