/*
 * Builds the simulated benches the tests run against: the seed that makes a run repeatable, the
 * instruments at their addresses, and the objects a run needs around them. The free Add functions
 * do the construction and the TestBench members forward to them, so a bench made without a
 * TestBench gets the same instruments. In a TestBench the instruments and the GPIB object share
 * one manual clock, so the date a run sees follows simulated time, not the computer's.
 */
#include "test_bench.h"

#include "platform/atomic_file.h"
#include "platform/text.h"
#include "platform/text_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace testing_support {
namespace {

constexpr std::uint32_t kDefaultSeed = 20261213;

// Prints the bench seed after a failed test, once per test.
class SeedReporter : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo& test) override
    {
        if (test.result() != nullptr && test.result()->Failed())
            std::cout << "[ BENCH SEED ] " << test.test_suite_name() << "." << test.name()
                      << " ran on bench seed " << BenchSeed() << " (set LINKWRIGHT_BENCH_SEED to repeat it)\n";
    }
};

// Runs during static initialization, so the listener is in place before the first test ends. The
// test framework takes ownership of it, hence the bare new.
const bool seedReporterInstalled = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new SeedReporter);
    return true;
}();

}  // namespace

std::uint32_t BenchSeed()
{
    // Read once, on the first call, so a later change of the variable has no effect. Text that
    // does not parse gives the default.
    static const std::uint32_t seed = [] {
        const char* text = std::getenv("LINKWRIGHT_BENCH_SEED");
        const std::optional<long long> value = text != nullptr ? platform::parseInteger(text) : std::nullopt;
        return value ? static_cast<std::uint32_t>(*value) : kDefaultSeed;
    }();
    return seed;
}

sim::T530Config t530Config(int configuration)
{
    sim::T530Config config;
    // Configuration 1 has neither extra, 4 has both. Numbers outside 1 to 4 are not refused: 5
    // gives the same as 3.
    const bool source2 = configuration == 2 || configuration == 4;
    const bool outOnlyPort = configuration >= 3;
    config.options = source2 ? "002 RF Source 2,003 Omniloop" : "003 Omniloop";
    config.hardwareIndex = outOnlyPort ? 9 : 7;
    config.firmwareLevel = 9;
    config.calibrationFiles = {"rfsrc1_level_sys_loss",     "rfsrc1_aux_level_sys_loss", "rfsrc2_level_sys_loss",
                               "rfsrc2_aux_level_sys_loss", "atn_aux_sys_rnge_cal1",      "atn_aux_sys_rnge_cal2",
                               "ri_aux_out_cable"};
    config.testApplications = {
        {"K3101A", "A.10.60", "GSM Mobile Test"},
        {"K3103B", "A.07.20", "CDMA 2000 Mobile Test"},
        {"K3104A", "A.02.60", "WCDMA Mobile Test"},
    };
    config.activeTestApplication = "K3101A";
    return config;
}

void ReplaceInFile(const std::filesystem::path& file, const std::string& from, const std::string& to)
{
    // A failed ASSERT returns from this function only, so the caller goes on with the file as it
    // was.
    std::string text;
    ASSERT_TRUE(platform::ReadWholeFile(file, &text)) << file;
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " is not in " << file;
    text.replace(at, from.size(), to);
    ASSERT_TRUE(platform::ReplaceFile(file, text).ok) << file;
}

std::filesystem::path runtimeDataFolder()
{
    return LINKWRIGHT_RUNTIME_DATA_DIR;
}

std::filesystem::path programFolderWithCalFreqs(const std::filesystem::path& folder)
{
    std::filesystem::copy_file(runtimeDataFolder() / "CalFreqs.txt", folder / "CalFreqs.txt",
                               std::filesystem::copy_options::overwrite_existing);
    return folder;
}

std::tm TestBench::localTimeOnTheClock() const
{
    std::tm local = DecemberThirteenth(9, 0, 0);
    // The seconds may run far past 59 until mktime carries them over: 3,700,000 ms adds 3700 s and
    // gives 10:01:40. The -1 leaves daylight saving for mktime to settle.
    local.tm_sec += static_cast<int>(clock.nowMs() / 1000);
    local.tm_isdst = -1;
    std::mktime(&local);
    return local;
}

// The bench's initializer in the class reads `seed` and `timeScale`, so both must stay declared
// before it. The time function is called later and reads the clock afresh.
TestBench::TestBench(std::filesystem::path instrInfo, double scale, std::uint32_t benchSeed)
    : timeScale(scale),
      seed(benchSeed),
      gpib(visa, prompter, clock, record, std::move(instrInfo), [this] { return localTimeOnTheClock(); })
{
    clock.setWaitPace(scale);
    (void)seedReporterInstalled;
}

sim::T530& AddTestSet(sim::SimBench& bench, sim::T530Config config, const std::string& address)
{
    return bench.add(address, std::make_unique<sim::T530>(bench.context(), std::move(config)));
}

sim::PowerMeter& AddPowerMeter(sim::SimBench& bench, const std::string& address, const std::string& identity)
{
    return bench.add(address, std::make_unique<sim::PowerMeter>(bench.context(), identity));
}

sim::SignalGenerator& AddGenerator(sim::SimBench& bench, const std::string& address)
{
    return bench.add(address, std::make_unique<sim::SignalGenerator>(bench.context(), kGeneratorIdentity));
}

sim::T530& AddStandardBench(sim::SimBench& bench, int configuration)
{
    AddPowerMeter(bench);
    sim::T530& testSet = AddTestSet(bench, t530Config(configuration));
    AddGenerator(bench);
    return testSet;
}

std::string TestBench::ask(const std::string& address, const std::string& query, std::uint32_t timeoutMs)
{
    // The two placeholders show which half failed; any read status but success counts as a
    // time-out here.
    if (send(address, query, timeoutMs) != visa::VI_SUCCESS)
        return "<write failed>";
    std::string reply;
    if (bench.read(address, &reply, timeoutMs) != visa::VI_SUCCESS)
        return "<time-out>";
    return platform::withoutLineFeed(reply);
}

std::vector<std::string> TestBench::promptTexts() const
{
    std::vector<std::string> texts;
    for (const auto& shown : prompter.shown())
        texts.push_back(shown.prompt.title + ": " + shown.prompt.text);
    return texts;
}

std::vector<platform::StandardSetting> BenchStandards()
{
    // Model and serial number repeat those in kPowerMeterIdentity and kGeneratorIdentity, so
    // change them together.
    return {{"Power meter", "VP4418", "MY41001234", "2027-12-31"},
            {"Power sensor", sim::PowerMeter::kSensorModel, sim::PowerMeter::kSensorSerial, "2027-12-31"},
            {"Signal generator", "VG4433", "US38440567", "2027-12-31"}};
}

}  // namespace testing_support
