#include "burstwise/bbgen_delays.h"

#include "platform/text.h"
#include "platform/text_file.h"

#include <span>

namespace burstwise {
namespace {

// Reads the first values.size() lines of a reference file into `values`. False when the file is
// not there; a file that cannot be used sets `problem`.
bool readReferenceFile(const std::filesystem::path& file, std::span<double> values, std::optional<std::string>& problem)
{
    std::string text;
    if (!platform::ReadWholeFile(file, &text))
        return false;
    std::vector<std::string> lines = platform::splitLines(text);
    // The line end of the last line starts no line of its own.
    if (!lines.empty() && lines.back().empty() && !text.empty() && text.back() == '\n')
        lines.pop_back();
    std::vector<double> read;
    for (std::size_t n = 0; n < values.size(); ++n) {
        const std::string where = file.string() + ", line " + std::to_string(n + 1);
        if (n >= lines.size()) {
            problem = where + ": the file ends there, but it must hold " + std::to_string(values.size()) + " values";
            return true;
        }
        const std::string line = platform::trim(lines[n]);
        const std::optional<double> number = line.empty() ? 0.0 : platform::leadingDecimal(line);
        if (!number) {
            problem = where + ": \"" + line + "\" is no number";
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

// Compares one table of both sources with its reference; a query that times out ends it.
template <std::size_t N>
bool differs(clsVisa& visa, visa::ViSession vi, const std::array<double, N>& reference,
             std::string (*address)(int source, int index))
{
    bool different = false;
    for (int source : {1, 2}) {
        for (int index = 0; index < static_cast<int>(N); ++index) {
            std::string reply;
            if (visa.queryInstrument(vi, "PL13:CAL:DATA? " + address(source, index), reply))
                return different;
            const std::optional<double> value = platform::leadingDecimal(reply);
            if (!value || *value != reference[static_cast<std::size_t>(index)])
                different = true;
        }
    }
    return different;
}

// Writes one table of both sources; true when the test set refused any of it.
template <std::size_t N>
bool write(clsVisa& visa, visa::ViSession vi, const std::array<double, N>& reference,
           std::string (*address)(int source, int index))
{
    bool refused = visa.sendWithStatusCheck(vi, false, "PL13:CAL:BEG");
    for (int source : {1, 2}) {
        for (int index = 0; index < static_cast<int>(N); ++index) {
            const std::string value = platform::formatRoundTrip(reference[static_cast<std::size_t>(index)]);
            refused = visa.sendWithStatusCheck(vi, false, "PL13:CAL:DATA " + address(source, index) + "," + value) || refused;
        }
    }
    return visa.sendWithStatusCheck(vi, false, "PL13:CAL:END") || refused;
}

// Waits for the store to finish: true when it did.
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
    result.settingsDiffered = differs(visa, vi, references.delaySettingTable, settingAddress);
    result.dataDiffered = differs(visa, vi, references.dataDelayTable, dataDelayAddress);
    bool refused = false;
    if (result.settingsDiffered)
        refused = write(visa, vi, references.delaySettingTable, settingAddress);
    visa.clock().waitMs(1000);
    if (result.dataDiffered)
        refused = write(visa, vi, references.dataDelayTable, dataDelayAddress) || refused;
    if (!result.wrote())
        return result;
    if (refused) {
        // Storing half-written tables would make them permanent; the stored ones stay as they were.
        result.failure = "The test set did not take the baseband generator delay values; nothing was stored.";
        return result;
    }
    visa.sendInstrument(vi, "PL13:CAL:STOR");
    visa.clock().waitFor(3000, "The test set is storing the baseband generator delays");
    if (!storeFinished(visa, vi))
        result.failure = "The test set did not confirm that it stored the baseband generator delay values.";
    return result;
}

}  // namespace burstwise
