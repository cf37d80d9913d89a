#pragma once

#include "instrument/gpib.h"
#include "platform/manual_clock.h"
#include "platform/metrology_settings.h"
#include "platform/scripted_prompter.h"
#include "sim/power_meter.h"
#include "sim/signal_generator.h"
#include "sim/sim_bench.h"
#include "sim/sim_visa.h"
#include "sim/t530.h"

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

inline const std::string kPowerMeterAddress = "GPIB0::13::INSTR";
inline const std::string kTestSetAddress = "GPIB0::14::INSTR";
inline const std::string kGeneratorAddress = "GPIB0::19::INSTR";
inline const std::string kPowerMeterIdentity = "Vantor Instruments,VP4418,MY41001234,A1.05.00";
inline const std::string kGeneratorIdentity = "Vantor Instruments,VG4433,US38440567,B.03.10";

// A T530 of the given configuration (1 to 4): RF Source 2 for 2 and 4, the RF OUT ONLY port
// hardware for 3 and 4, with firmware and catalogue that make the port usable.
sim::T530Config t530Config(int configuration);

// 13 December 2026 (a Sunday) at the given local time.
inline std::tm DecemberThirteenth(int hour, int minute, int second)
{
    std::tm local{};
    local.tm_year = 126;
    local.tm_mon = 11;
    local.tm_mday = 13;
    local.tm_wday = 0;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    return local;
}

// The standard bench's meter, sensor and generator as the settings list them, in date on the
// tests' December 2026.
std::vector<platform::StandardSetting> BenchStandards();

// The program folder the tests run Linkwright's data from: the delivered runtime data.
std::filesystem::path runtimeDataFolder();

// Makes `folder` a program folder for a test whose runs write into theirs (the serial-number
// report), with the delivered CalFreqs.txt; the delivered runtime data stays untouched.
std::filesystem::path programFolderWithCalFreqs(const std::filesystem::path& folder);

// Replaces the first `from` in a file of the test's own with `to` (a delivered setting changed
// for the test); a failure of the test when `from` is not there.
void ReplaceInFile(const std::filesystem::path& file, const std::string& from, const std::string& to);

// The seed of the benches the tests build: LINKWRIGHT_BENCH_SEED when it is set, a fixed one
// otherwise. A failing test prints it, so the failure can be run again with the same bench.
std::uint32_t BenchSeed();

// The tests' instruments, put on a bench at their usual addresses.
sim::T530& AddTestSet(sim::SimBench& bench, sim::T530Config config = t530Config(4),
                      const std::string& address = kTestSetAddress);
sim::PowerMeter& AddPowerMeter(sim::SimBench& bench, const std::string& address = kPowerMeterAddress,
                               const std::string& identity = kPowerMeterIdentity);
sim::SignalGenerator& AddGenerator(sim::SimBench& bench, const std::string& address = kGeneratorAddress);
// The three instruments of a normal bench, the test set in the given configuration.
sim::T530& AddStandardBench(sim::SimBench& bench, int configuration = 4);

// A simulated bench with the objects a run needs around it: clock, prompter, record, clsGPIB.
// Uses the delivered InstrInfo.txt unless a test names another.
struct TestBench {
    // `timeScale` runs the instruments' durations faster (below 1), as a demonstration bench does;
    // the program's own waits then keep the bench's pace, as they do in the program.
    // `seed` draws the bench's hidden errors and noise; a golden report names its own.
    explicit TestBench(std::filesystem::path instrInfo = runtimeDataFolder() / "InstrInfo.txt", double timeScale = 1.0,
                       std::uint32_t seed = BenchSeed());

    sim::T530& addTestSet(sim::T530Config config = t530Config(4), const std::string& address = kTestSetAddress)
    {
        return AddTestSet(bench, std::move(config), address);
    }
    sim::PowerMeter& addPowerMeter(const std::string& address = kPowerMeterAddress,
                                   const std::string& identity = kPowerMeterIdentity)
    {
        return AddPowerMeter(bench, address, identity);
    }
    sim::SignalGenerator& addGenerator(const std::string& address = kGeneratorAddress)
    {
        return AddGenerator(bench, address);
    }
    sim::T530& addStandardBench(int configuration = 4) { return AddStandardBench(bench, configuration); }

    // Talks to an instrument straight over the bus, as VISA writes and reads would.
    visa::ViStatus send(const std::string& address, const std::string& message, std::uint32_t timeoutMs = 2000)
    {
        return bench.write(address, message + "\n", timeoutMs);
    }
    // The reply without its line feed, or "<time-out>" when none came within the time-out.
    std::string ask(const std::string& address, const std::string& query, std::uint32_t timeoutMs = 2000);

    // Every command an instrument had to reject; an end-to-end test ends with this empty.
    std::vector<std::string> rejected() const { return bench.rejectedCommands(); }

    std::vector<std::string> writes(const std::string& address) const
    {
        return bench.transcript().writes(address);
    }
    // The titles and texts of the prompts shown so far.
    std::vector<std::string> promptTexts() const;
    // The local time of day the instruments' clock reads: 13 December 2026, 9:00:00 at its start.
    std::tm localTimeOnTheClock() const;

    double timeScale;
    std::uint32_t seed;
    platform::ManualClock clock;
    sim::SimBench bench{clock, {.seed = seed, .timeScale = timeScale}};
    sim::SimVisa visa{bench};
    platform::ScriptedPrompter prompter{"Linkwright"};
    instrument::InstrumentRecord record;
    instrument::clsGPIB gpib;
};

}  // namespace testing_support
