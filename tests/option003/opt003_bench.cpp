/*
 * Builds a simulated bench for the option 003 tests, runs chosen tests on it and sorts what they
 * leave behind. After a run, one path reads the commands written to the test set and the other
 * reads the result lines. The result helpers build on each other: measurement lines are picked by
 * layout, then narrowed to failures or tagged with their block title, and finally counted per
 * block.
 */
#include "opt003_bench.h"

#include "platform/text.h"

#include <algorithm>

namespace testing_support {

sim::T530Config opt003TestSet()
{
    sim::T530Config config = t530Config(4);
    config.activeTestApplication = "K3103B";
    config.calibrationFiles.push_back("ddc_iq_offset_cal");
    config.calibrationFiles.push_back("ddc_gain_flatness_cal");
    config.calibrationFiles.push_back("lss_digital_level_factors");
    return config;
}

Opt003Bench::Opt003Bench(sim::T530Config config, double timeScale, std::uint32_t seed, std::string userLocale,
                         std::string separator)
    : bench(runtimeDataFolder() / "InstrInfo.txt", timeScale, seed), locale(std::move(userLocale)),
      decimalSeparator(std::move(separator))
{
    testSet = &bench.addTestSet(std::move(config));
    bench.addPowerMeter();
    bench.addGenerator();
    bench.gpib.Check();
}

void Opt003Bench::run(std::initializer_list<std::size_t> tests)
{
    // Clearing first keeps selections from an earlier run out of this one.
    controls.selected = {};
    for (std::size_t test : tests)
        controls.selected[test] = true;
    runner.RunTests();
}

std::vector<std::string> Opt003Bench::testSetWrites() const
{
    std::vector<std::string> writes;
    for (const std::string& write : bench.writes(kTestSetAddress)) {
        // Status clearing and error polling are dropped, leaving the other commands in the order
        // they were written.
        if (write != "*cls" && write != "syst:err?")
            writes.push_back(write);
    }
    return writes;
}

// Length 82 means columns 0 to 81 are present; separator rows and the heading row can be that long
// too, so they are excluded by content.
bool IsMeasurementLine(const std::string& line)
{
    // A measurement line fills the name, limit, actual, upper limit and unit columns.
    return line.size() >= 82 && line.find("====") == std::string::npos && line.rfind("Measurement Name", 0) != 0;
}

std::vector<std::string> Opt003Bench::measurementLines() const
{
    std::vector<std::string> lines;
    for (const std::string& line : resultLines.lines()) {
        if (IsMeasurementLine(line))
            lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> Opt003Bench::failingLines() const
{
    std::vector<std::string> lines;
    for (const std::string& line : measurementLines()) {
        // The verdict starts at column 82, right after the measurement columns, and its four
        // letters need a length of at least 86.
        if (line.size() >= 86 && line.compare(82, 4, "Fail") == 0)
            lines.push_back(line);
    }
    return lines;
}

std::vector<Opt003Bench::BlockLine> Opt003Bench::measurementLinesByBlock() const
{
    std::vector<BlockLine> found;
    const std::vector<std::string>& lines = resultLines.lines();
    std::string title;
    // Starts at 1 because a title is recognised by the empty line before it. Measurement lines met
    // before the first title get an empty block name.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // A block opens with an empty line, its title and another empty line.
        if (lines[i - 1].empty() && !lines[i].empty() && i + 1 < lines.size() && lines[i + 1].empty())
            title = lines[i];
        if (IsMeasurementLine(lines[i]))
            found.push_back({title, lines[i]});
    }
    return found;
}

std::map<std::string, int> Opt003Bench::failuresByBlock() const
{
    const std::vector<std::string> failing = failingLines();
    std::map<std::string, int> failures;
    for (const BlockLine& line : measurementLinesByBlock()) {
        // Matching on the whole text works because the verdict is part of it: equal lines fail
        // together, and each occurrence counts in its own block. Blocks without failures get no
        // entry.
        if (std::find(failing.begin(), failing.end(), line.line) != failing.end())
            ++failures[line.block];
    }
    return failures;
}

}  // namespace testing_support
