// How long the window's event loop goes without running during a source calibration and a power
// meter verification, under the real clock, with the instruments keeping real instrument time
// (bench time scale 1): once with the instrument calls on the window's thread, once on their own
// I/O thread as the programs make them, over the built-in simulated backend and over sockets to
// t530-sim. A probe timer that fires on every pass of the event loop records the longest gap.
#include "app/program_setup.h"
#include "instrument/gpib.h"
#include "no_run_window.h"
#include "platform/scripted_prompter.h"
#include "platform/system_clock.h"
#include "powermeter/pass_fail_log.h"
#include "powermeter/pm_run.h"
#include "powermeter/prepare_instruments.h"
#include "shell/run_flags.h"
#include "sourcecal/calibration_run.h"
#include "t530_sim_process.h"

#include <QCoreApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

enum Flow { kSourceCalibration, kPowerMeterVerification };
enum Backend { kSimulated, kSockets };

// Records the longest time between two passes of the event loop while it is armed.
class StallProbe {
public:
    StallProbe()
    {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] { pass(); });
    }
    void arm()
    {
        last_ = Clock::now();
        longest_ = {};
        timer_.start();
    }
    double disarmAndTakeLongestMs()
    {
        timer_.stop();
        pass();
        return std::chrono::duration<double, std::milli>(longest_).count();
    }

private:
    using Clock = std::chrono::steady_clock;
    void pass()
    {
        const Clock::time_point now = Clock::now();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
    }
    QTimer timer_;
    Clock::time_point last_;
    Clock::duration longest_{};
};

constexpr const char* kPowerMeter = "GPIB0::13::INSTR";
constexpr const char* kTestSet = "GPIB0::14::INSTR";
constexpr const char* kGenerator = "GPIB0::19::INSTR";

// The test set's level-loss data is generic, so the calibration has errors to cancel.
std::string benchFile()
{
    return "[Bench]\nTimeScale = 1\n"
           "[GPIB0::13::INSTR]\nType = PowerMeter\nIdentity = Vantor Instruments,VP4418,MY41001234,A1.05.00\n"
           "[GPIB0::14::INSTR]\nType = T530\nIdentity = Vantor Instruments,T5300A,US44010123,A.10.60\n"
           "Options = 002 RF Source 2,003 Omniloop\nRFInterfacePart = 5063061811\nRFInterfaceSerial = US412300123456\n"
           "HardwareIndex = 9\nFirmwareLevel = 9\nCalFile = rfsrc1_level_sys_loss\nCalFile = rfsrc2_level_sys_loss\n"
           "CalFile = rfsrc1_aux_level_sys_loss\nCalFile = rfsrc2_aux_level_sys_loss\nLevelLossData = generic\n"
           "TestApplication = K3101A, A.10.60, GSM Mobile Test\n"
           "[GPIB0::19::INSTR]\nType = SignalGenerator\nIdentity = Vantor Instruments,VG4433,US38440567,B.03.10\n";
}

void write(const std::filesystem::path& file, const std::string& text)
{
    std::ofstream(file) << text;
}

// A program folder with the bench and settings of the backend, the instruments opened as the
// program opens them, and the flows' own services around them.
struct Bench {
    Bench(Backend backend, app::IoThread ioThread)
    {
        std::filesystem::create_directories(folder);
        write(folder / "bench.ini", benchFile());
        std::string settings = "[VISA]\nBackend = simulated\nBench = bench.ini\n";
        if (backend == kSockets) {
            server = std::make_unique<testing_support::T530SimProcess>(folder / "bench.ini");
            settings = "[VISA]\nBackend = sockets\n[Aliases]\n";
            for (const char* resource : {kPowerMeter, kTestSet, kGenerator})
                settings += std::string(resource) + " = " + server->socketResource(resource) + "\n";
        }
        write(folder / "Linkwright.ini", settings);
        visa = app::OpenConfiguredVisa(app::LoadSettings(folder, prompter), prompter, clock, nullptr, ioThread);
        gpib = std::make_unique<instrument::clsGPIB>(*visa, prompter, clock, record,
                                                     std::filesystem::path(LINKWRIGHT_RUNTIME_DATA_DIR) / "InstrInfo.txt");
        gpib->Check();
    }
    ~Bench()
    {
        gpib.reset();
        visa.reset();
        server.reset();
        std::filesystem::remove_all(folder);
    }

    std::filesystem::path folder = std::filesystem::temp_directory_path() / "linkwright-stall-bench";
    std::unique_ptr<testing_support::T530SimProcess> server;
    platform::SystemClock clock;
    platform::ScriptedPrompter prompter{"Linkwright"};
    instrument::InstrumentRecord record;
    std::unique_ptr<visa::Visa> visa;
    std::unique_ptr<instrument::clsGPIB> gpib;
    shell::RunFlags flags;
};

// A power meter run's window nobody looks at; its set-up messages are answered with OK.
struct NoPmView : powermeter::PmRunView {
    void showReport(const std::vector<std::string>&) override {}
    void setCounts(int, int) override {}
    void setStatus(long) override {}
    void setStatusCaption(const std::string&) override {}
    void showLoopPass(int) override {}
    void showPaused(bool) override {}
    bool showSetupMessage(const std::string&) override { return true; }
    void showSetupPicture(const std::filesystem::path&) override {}
    void showThermalNullWindow(bool) override {}
    void showLog(const std::string&) override {}
    void reinitialise() override {}
    void printReport(const std::string&) override {}
    std::optional<std::filesystem::path> saveReport(const std::string&) override { return std::nullopt; }
    void stopped() override {}
    void showRunEnd(const std::optional<platform::RunEnd>&) override {}
};

// Both passes, the level-loss file written and checked, at every 300 MHz of the band.
bool sourceCalibration(Bench& b)
{
    sourcecal::CalFrequencies table{{"300", "350", "400", "700", "1000", "1300", "1600", "1900", "2200", "2500", "2700",
                                     "2800"}};
    benchmarks::NoRunWindow window;
    sourcecal::CalibrationRun run({*b.gpib, b.prompter, b.clock, b.flags, b.folder, nullptr, nullptr}, window, table);
    return run.RunCalibration(1, sourcecal::kRfInOut) == sourcecal::RunOutcome::Completed;
}

// One pass of the GSM script, passed.
bool powerMeterVerification(Bench& b)
{
    if (!powermeter::PrepareInstruments(*b.gpib, b.record, b.prompter))
        return false;
    powermeter::PassFailLog log(b.folder);
    NoPmView view;
    powermeter::RunControls controls{.stopOnFailure = false};
    powermeter::PowerMeterRun run({*b.gpib, b.record, b.prompter, b.clock, b.flags, log, LINKWRIGHT_RUNTIME_DATA_DIR,
                                   "en_US", [] { return std::tm{}; }},
                                  view, controls);
    return run.Run() == powermeter::PowerMeterRun::RunEnd::Stopped && b.flags.PowerMeterVerifyStatus == "PASS";
}

void BM_LongestEventLoopGap(benchmark::State& state)
{
    const auto flow = static_cast<Flow>(state.range(0));
    const auto backend = static_cast<Backend>(state.range(1));
    const app::IoThread ioThread = state.range(2) != 0 ? app::IoThread::Own : app::IoThread::Caller;
    double longestMs = 0;
    for (auto _ : state) {
        Bench b(backend, ioThread);
        StallProbe probe;
        probe.arm();
        const bool completed = flow == kSourceCalibration ? sourceCalibration(b) : powerMeterVerification(b);
        longestMs = probe.disarmAndTakeLongestMs();
        if (!completed)
            state.SkipWithError("the flow did not complete");
    }
    state.counters["longest_gap_ms"] = longestMs;
    state.SetLabel(std::string(flow == kSourceCalibration ? "source calibration" : "power meter verification") +
                   (backend == kSimulated ? ", simulated" : ", sockets") +
                   (ioThread == app::IoThread::Own ? ", I/O thread" : ", window thread"));
}
BENCHMARK(BM_LongestEventLoopGap)
    ->ArgNames({"flow", "backend", "io_thread"})
    ->ArgsProduct({{kSourceCalibration, kPowerMeterVerification}, {kSimulated, kSockets}, {0, 1}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
