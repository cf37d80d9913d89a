#include "test_bench.h"

namespace testing_support {

sim::T530Config t530Config(int configuration)
{
    sim::T530Config config;
    const bool source2 = configuration == 2 || configuration == 4;
    const bool outOnlyPort = configuration >= 3;
    config.options = source2 ? "002 RF Source 2,003 Omniloop" : "003 Omniloop";
    config.hardwareIndex = outOnlyPort ? 9 : 7;
    config.firmwareLevel = 9;
    config.calibrationFiles = {"rfsrc1_level_sys_loss", "rfsrc1_aux_level_sys_loss", "rfsrc1_atten_cal"};
    config.testApplications = {
        {"K3101A", "A.10.60", "GSM Mobile Test"},
        {"K3103B", "A.07.20", "CDMA 2000 Mobile Test"},
        {"K3104A", "A.02.60", "WCDMA Mobile Test"},
    };
    config.activeTestApplication = "K3101A";
    return config;
}

std::filesystem::path runtimeDataFolder()
{
    return LINKWRIGHT_RUNTIME_DATA_DIR;
}

TestBench::TestBench(std::filesystem::path instrInfo) : gpib(visa, prompter, record, std::move(instrInfo)) {}

sim::T530& TestBench::addTestSet(sim::T530Config config, const std::string& address)
{
    return bench.add(address, std::make_unique<sim::T530>(clock, std::move(config)));
}

sim::PowerMeter& TestBench::addPowerMeter(const std::string& address, const std::string& identity)
{
    return bench.add(address, std::make_unique<sim::PowerMeter>(clock, identity));
}

sim::SignalGenerator& TestBench::addGenerator(const std::string& address)
{
    return bench.add(address, std::make_unique<sim::SignalGenerator>(clock, kGeneratorIdentity));
}

sim::T530& TestBench::addStandardBench(int configuration)
{
    addPowerMeter();
    sim::T530& testSet = addTestSet(t530Config(configuration));
    addGenerator();
    return testSet;
}

std::vector<std::string> TestBench::promptTexts() const
{
    std::vector<std::string> texts;
    for (const auto& shown : prompter.shown())
        texts.push_back(shown.prompt.title + ": " + shown.prompt.text);
    return texts;
}

}  // namespace testing_support
