#include "opt003_bench.h"

#include "platform/text.h"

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

Opt003Bench::Opt003Bench(sim::T530Config config)
{
    testSet = &bench.addTestSet(std::move(config));
    bench.addPowerMeter();
    bench.addGenerator();
    bench.gpib.Check();
}

void Opt003Bench::run(std::initializer_list<std::size_t> tests)
{
    controls.selected = {};
    for (std::size_t test : tests)
        controls.selected[test] = true;
    runner.RunTests();
}

std::vector<std::string> Opt003Bench::testSetWrites() const
{
    std::vector<std::string> writes;
    for (const std::string& write : bench.writes(kTestSetAddress)) {
        if (write != "*cls" && write != "syst:err?")
            writes.push_back(write);
    }
    return writes;
}

std::vector<std::string> Opt003Bench::measurementLines() const
{
    std::vector<std::string> lines;
    for (const std::string& line : resultLines.lines()) {
        // A measurement line fills the name, limit, actual, upper limit and unit columns.
        if (line.size() >= 82 && line.find("====") == std::string::npos && line.rfind("Measurement Name", 0) != 0)
            lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> Opt003Bench::failingLines() const
{
    std::vector<std::string> lines;
    for (const std::string& line : measurementLines()) {
        if (line.size() >= 86 && line.compare(82, 4, "Fail") == 0)
            lines.push_back(line);
    }
    return lines;
}

}  // namespace testing_support
