// Linkwright's bus check and a source calibration with its verification, run against the
// t530-sim server through the settings' GPIB aliases, as on a bench whose instruments sit behind
// a LAN gateway.

#include "burstwise/startup.h"
#include "burstwise/test_sequence.h"
#include "burstwise_bench.h"
#include "burstwise/visa_session.h"
#include "pm_bench.h"
#include "platform/program_end.h"
#include "sim/sim_visa.h"
#include "sim/bench_file.h"
#include "platform/text.h"
#include "platform/manual_clock.h"
#include "platform/shared_library.h"
#include "powermeter/pm_run.h"
#include "powermeter/prepare_instruments.h"
#include "platform/scripted_prompter.h"
#include "platform/text_file.h"
#include "app/program_setup.h"
#include "shell/run_flags.h"
#include "source_cal_bench.h"
#include "sourcecal/cal_freqs.h"
#include "sourcecal/calibration_run.h"
#include "sourcecal/verification_run.h"
#include "scaled_real_clock.h"
#include "t530_sim_process.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <cmath>

namespace {

using namespace testing_support;
using sourcecal::kRfInOut;
using sourcecal::RunOutcome;

// A power meter, a test set whose level-loss data is generic (its sources are off by their
// hidden errors until calibrated) and a generator.
std::string uncalibratedBench()
{
    return "[Bench]\nSeed = " + std::to_string(BenchSeed()) +
           "\nState = bench.state\n"
           "[GPIB0::13::INSTR]\nType = PowerMeter\nIdentity = " +
           kPowerMeterIdentity +
           "\n"
           "[GPIB0::14::INSTR]\nType = T530\nIdentity = Vantor Instruments,T5300A,US44010123,A.10.60\n"
           "Options = 002 RF Source 2,003 Omniloop\nRFInterfacePart = 5063061811\nRFInterfaceSerial = US412300123456\n"
           "HardwareIndex = 9\nFirmwareLevel = 9\nCalFile = rfsrc1_level_sys_loss\nCalFile = rfsrc2_level_sys_loss\n"
           "CalFile = rfsrc1_aux_level_sys_loss\nCalFile = rfsrc2_aux_level_sys_loss\nLevelLossData = generic\n"
           "TestApplication = K3101A, A.10.60, GSM Mobile Test\n"
           "[GPIB0::19::INSTR]\nType = SignalGenerator\nIdentity = " +
           kGeneratorIdentity + "\n";
}

// The same bench at a hundredth of the instruments' durations. Over a link the bench's time runs
// on the real clock, so a reading comes later the slower the machine; a sensor that settles in
// well under a millisecond of it has settled by every reading the program takes after its own
// waits, in the program and over the link alike, and each reading is the same to its last digit.
std::string steadySensorBench()
{
    std::string bench = uncalibratedBench();
    bench.insert(bench.find('\n') + 1, "TimeScale = 0.01\n");
    return bench;
}

// A test set running the GSM/GPRS application with its EGPRS hardware freshly fitted: the
// baseband delay tables are off their reference values.
std::string egprsBench()
{
    return "[Bench]\nSeed = " + std::to_string(BenchSeed()) +
           "\nState = bench.state\n"
           "[GPIB0::14::INSTR]\nType = T530\nIdentity = Vantor Instruments,T5300A,US44010123,A.10.60\n"
           "Options = 002 RF Source 2\nBbgenDelays = off-reference\n"
           "TestApplication = K3107A, A.02.20, GSM/GPRS Mobile Test, GSM/GPRS, GSM/GPRS\n";
}

// Every 300 MHz instead of every 50: the run is the same, with a sixth of the bus traffic.
const std::string kCalFrequencies = "300\n350\n400\n700\n1000\n1300\n1600\n1900\n2200\n2500\n2700\n2800\n";

// Server and program keep one time that runs this many times as fast as real time, so the
// run's waits still give the instruments the time they need to settle and store.
constexpr int kSpeed = 20;

// How the program reaches the bench's instruments: one socket each, all behind one Prologix
// adapter on the LAN or on a serial line, on a GPIB board driven by linux-gpib (a stand-in of its
// library with the bench on its board), or behind a VXI-11 LAN/GPIB gateway.
enum class Link { Sockets, PrologixTcp, PrologixSerial, LinuxGpib, Vxi11 };

// How many commands the linux-gpib stand-in's bench could not take.
int standinGpibRejected()
{
    const platform::SharedLibrary library(STANDIN_GPIB_LIBRARY);
    const auto count = reinterpret_cast<int (*)()>(library.symbol("standinGpibRejectedCount"));
    return count != nullptr ? count() : -1;
}

std::vector<std::string> serverArguments(Link link, int speed, const std::filesystem::path& transcript)
{
    std::vector<std::string> arguments{"--speed", std::to_string(speed), "--transcript", transcript.string()};
    if (link == Link::PrologixTcp)
        arguments.insert(arguments.end(), {"--prologix", "0"});
    if (link == Link::PrologixSerial)
        arguments.insert(arguments.end(), {"--prologix-pty", "yes"});
    if (link == Link::Vxi11)
        arguments.insert(arguments.end(), {"--vxi11", "0"});
    return arguments;
}

// What the linux-gpib stand-in's bench heard, as a transcript.
std::string standinGpibTranscript()
{
    const platform::SharedLibrary library(STANDIN_GPIB_LIBRARY);
    return reinterpret_cast<const char* (*)()>(library.symbol("standinGpibTranscript"))();
}

// A bench transcript's messages, replies, clears and polls in order, without their times and
// without the sessions opened and closed, which differ from link to link.
std::vector<std::string> BusTraffic(const std::string& transcript)
{
    std::vector<std::string> traffic;
    for (const std::string& line : platform::split(transcript, '\n')) {
        const std::size_t time = line.find(" ms ");
        if (time == std::string::npos)
            continue;
        const std::string event = line.substr(time + 4);
        if (event.rfind("open ", 0) != 0 && event.rfind("close ", 0) != 0)
            traffic.push_back(event);
    }
    return traffic;
}

std::vector<std::string> PromptTexts(const platform::ScriptedPrompter& prompter)
{
    std::vector<std::string> texts;
    for (const auto& shown : prompter.shown())
        texts.push_back(shown.prompt.title + ": " + shown.prompt.text);
    return texts;
}

// What a source calibration and verification are given, on whichever bench `b` stands for.
template <typename Bench>
sourcecal::SourceCalServices ServicesOf(Bench& b)
{
    sourcecal::SourceCalServices services{*b.gpib, b.prompter, b.clock, b.flags, ".", [] {}, [] {}};
    services.record = sourcecal::CalRecordSettings{b.folder.path() / "data", "US44010123",
                                                   b.record.InstrIdentity[instrument::kTestSet],
                                                   b.record.InstrIdentity[instrument::kPowerMeter],
                                                   [] { return DecemberThirteenth(13, 5, 9); }, BenchStandards()};
    return services;
}

// A program folder whose settings reach the three instruments only through aliases.
struct SocketBench {
    explicit SocketBench(const std::string& bench = uncalibratedBench(),
                         const std::vector<std::string>& resources = {kPowerMeterAddress, kTestSetAddress, kGeneratorAddress},
                         int speed = kSpeed, Link link = Link::Sockets)
        : server(folder.write("bench.ini", bench), serverArguments(link, speed, folder.path() / "bus.log")), clock(speed),
          link_(link)
    {
        std::string settings = "[VISA]\nBackend = sockets\n[Aliases]\n";
        if (link == Link::LinuxGpib) {
            settings = std::string("[VISA]\nBackend = linux-gpib\nGpibLibrary = ") + STANDIN_GPIB_LIBRARY + "\n";
            ::setenv("LINKWRIGHT_GPIB_STANDIN_BENCH", (folder.path() / "bench.ini").c_str(), 1);
            ::setenv("LINKWRIGHT_GPIB_STANDIN_SPEED", std::to_string(speed).c_str(), 1);
        }
        for (const std::string& resource : resources) {
            if (link == Link::Sockets)
                settings += resource + " = " + server.socketResource(resource) + "\n";
            else if (link == Link::PrologixTcp || link == Link::PrologixSerial)
                settings += resource + " = " + server.prologixResource(resource) + "\n";
            else if (link == Link::Vxi11)
                settings += resource + " = " + server.vxi11Resource(resource) +
                            ", Port = " + std::to_string(server.port("vxi11")) + "\n";
        }
        folder.write("CalFreqs.txt", kCalFrequencies);
        folder.write("Linkwright.ini", settings);
        visa = app::OpenConfiguredVisa(app::LoadSettings(folder.path(), prompter), prompter, clock);
        gpib = std::make_unique<instrument::clsGPIB>(*visa, prompter, clock, record, runtimeDataFolder() / "InstrInfo.txt");
    }

    sourcecal::SourceCalServices services() { return ServicesOf(*this); }
    // The commands the bench could not take, wherever it ran; a server is stopped for them.
    std::vector<std::string> rejected()
    {
        if (link_ != Link::LinuxGpib)
            return server.stopAndTakeRejected();
        const int count = standinGpibRejected();
        return count == 0 ? std::vector<std::string>{} : std::vector<std::string>(static_cast<std::size_t>(count), "?");
    }
    // What the bench heard and answered, once rejected() has been asked.
    std::vector<std::string> busTraffic() const
    {
        std::string transcript;
        if (link_ == Link::LinuxGpib)
            transcript = standinGpibTranscript();
        else
            platform::ReadWholeFile(folder.path() / "bus.log", &transcript);
        return BusTraffic(transcript);
    }
    std::vector<std::string> promptTexts() const { return PromptTexts(prompter); }

    TempFolder folder;
    T530SimProcess server;
    ScaledRealClock clock;
    platform::ScriptedPrompter prompter{"Linkwright"};
    instrument::InstrumentRecord record;
    std::unique_ptr<visa::Visa> visa;
    std::unique_ptr<instrument::clsGPIB> gpib;
    shell::RunFlags flags;
    FakeRunWindow window;
    Link link_;
};

// The same bench simulated in the program itself, as Backend = simulated has it: the bus traffic
// every link must give.
struct InProgramBench {
    explicit InProgramBench(const std::string& bench = uncalibratedBench())
        : simulated(sim::loadBench(folder.write("bench.ini", bench), clock)), visa(*simulated)
    {
        folder.write("CalFreqs.txt", kCalFrequencies);
    }

    sourcecal::SourceCalServices services() { return ServicesOf(*this); }
    std::vector<std::string> rejected() const { return simulated->rejectedCommands(); }
    std::vector<std::string> busTraffic() const { return BusTraffic(simulated->transcript().dump()); }
    std::vector<std::string> promptTexts() const { return PromptTexts(prompter); }

    TempFolder folder;
    platform::ManualClock clock;
    std::unique_ptr<sim::SimBench> simulated;
    sim::SimVisa visa;
    platform::ScriptedPrompter prompter{"Linkwright"};
    instrument::InstrumentRecord record;
    std::unique_ptr<instrument::clsGPIB> gpib =
        std::make_unique<instrument::clsGPIB>(visa, prompter, clock, record, runtimeDataFolder() / "InstrInfo.txt");
    shell::RunFlags flags;
    FakeRunWindow window;
};

TEST(OverSockets, BurstwiseFindsTheAliasedTestSetAsAGpibOne)
{
    SocketBench b;
    burstwise::clsVisa visaSession(*b.visa, b.prompter, b.clock);
    EXPECT_EQ(burstwise::FindTheT530(visaSession, b.prompter, [](const std::string&) {}), std::vector<int>{0});
    EXPECT_EQ(visaSession.getT530(0).VantorInterface(), "GPIB0");
    EXPECT_EQ(visaSession.getT530(0).VantorAddr(), 14);
    EXPECT_EQ(visaSession.getT530(0).VantorSerialNumber(), "US44010123");
    EXPECT_TRUE(b.prompter.shown().empty()) << testing::PrintToString(b.promptTexts());
}

TEST(OverSockets, CheckFindsTheAliasedInstrumentsAsGpibOnes)
{
    SocketBench b;
    b.gpib->Check();
    EXPECT_TRUE(b.prompter.shown().empty()) << testing::PrintToString(b.promptTexts());
    EXPECT_TRUE(b.record.InstrFound[instrument::kPowerMeter]);
    EXPECT_EQ(b.record.InstrIdentity[instrument::kTestSet], "Vantor Instruments,T5300A,US44010123,A.10.60");
    EXPECT_EQ(b.record.InstrIdentity[instrument::kSignalGenerator], kGeneratorIdentity);
    EXPECT_TRUE(b.record.RFSource2Present);
    EXPECT_TRUE(b.server.stopAndTakeRejected().empty());
}

// A source calibration of source 1 at RF IN/OUT and its verification, on bench `b`: the factors the
// run measured cancel the hidden error, so its own check after the calibration and the separate
// verification both find the source within its limits.
template <typename Bench>
void CalibrateAndVerify(Bench& b)
{
    b.gpib->Check();
    const sourcecal::CalFrequencies frequencies = sourcecal::ReadCalFreqs(b.folder.path()).table;
    sourcecal::CalibrationRun calibration(b.services(), b.window, frequencies);
    ASSERT_EQ(calibration.RunCalibration(1, kRfInOut), RunOutcome::Completed) << testing::PrintToString(b.promptTexts());
    double worst = 0;
    for (const sourcecal::VerificationPoint& point : calibration.verification())
        worst = std::max(worst, std::fabs(point.errorDb));
    EXPECT_LT(worst, 0.2);

    sourcecal::VerificationRun verification(b.services(), b.window, b.folder.path(),
                                            [] { return DecemberThirteenth(13, 5, 9); });
    verification.Load();
    EXPECT_EQ(verification.RunVerify(1, kRfInOut), RunOutcome::Completed);
    std::string saved;
    ASSERT_TRUE(platform::ReadWholeFile(b.folder.path() / "US44010123.txt", &saved));
    EXPECT_NE(saved.find(verification.report()), std::string::npos);
    EXPECT_TRUE(b.prompter.shown().empty()) << testing::PrintToString(b.promptTexts());
    EXPECT_TRUE(b.rejected().empty());
}

// The test set's own power measurement checked against the power meter, the generator feeding
// both through the splitter, on bench `b`: a pass, and the bench took every command.
template <typename Bench>
void VerifyThePowerMeasurement(Bench& b)
{
    b.gpib->Check();
    ASSERT_TRUE(powermeter::PrepareInstruments(*b.gpib, b.record, b.prompter)) << testing::PrintToString(b.promptTexts());
    powermeter::PassFailLog log(b.folder.path() / "data");
    log.SwitchOn();
    FakePmView view;
    powermeter::RunControls controls{.stopOnFailure = false};
    powermeter::PowerMeterRun run({*b.gpib, b.record, b.prompter, b.clock, b.flags, log, runtimeDataFolder(), "en_US",
                                   [] { return DecemberThirteenth(13, 5, 9); }},
                                  view, controls);
    EXPECT_EQ(run.Run(), powermeter::PowerMeterRun::RunEnd::Stopped);
    EXPECT_EQ(b.flags.PowerMeterVerifyStatus, "PASS") << testing::PrintToString(view.report);
    EXPECT_GT(view.measurements, 10);
    EXPECT_EQ(view.failures, 0);
    EXPECT_TRUE(b.rejected().empty());
}

// Two bus events are the same when they are, or when they are replies whose numbers differ only by
// what a reading gets from the instant it is taken: one the program takes at the very instant of a
// level change, with no wait before it, has the sensor still settling in the program's time and
// settled over a link. On the steady-sensor bench that is the whole of the difference, however
// slowly the link goes.
bool SameEvent(const std::string& heard, const std::string& expected)
{
    if (heard == expected)
        return true;
    if (heard.rfind("read ", 0) != 0 || expected.rfind("read ", 0) != 0)
        return false;
    const std::vector<std::string> heardFields = platform::split(heard, ',');
    const std::vector<std::string> expectedFields = platform::split(expected, ',');
    if (heardFields.size() != expectedFields.size())
        return false;
    for (std::size_t i = 0; i < heardFields.size(); ++i) {
        const auto number = [](const std::string& field) {
            const std::size_t quote = field.find('"');
            return platform::parseDecimal(quote == std::string::npos ? field : field.substr(quote + 1));
        };
        const std::optional<double> a = number(heardFields[i].substr(0, heardFields[i].rfind('"')));
        const std::optional<double> b = number(expectedFields[i].substr(0, expectedFields[i].rfind('"')));
        if (heardFields[i] != expectedFields[i] && !(a && b && std::fabs(*a - *b) <= 0.02))
            return false;
    }
    return true;
}

// The events of each instrument together, in the order that instrument had them.
std::vector<std::string> ByInstrument(std::vector<std::string> traffic)
{
    const auto resourceOf = [](const std::string& event) { return event.substr(0, event.find(" \"")).substr(event.find(' ') + 1); };
    std::stable_sort(traffic.begin(), traffic.end(),
                     [&](const std::string& a, const std::string& b) { return resourceOf(a) < resourceOf(b); });
    return traffic;
}

// Through each link the bench hears every message, and answers every query, as it does when it is
// simulated in the program: the link adds, drops, reorders and changes nothing. Where the link is
// one path to the whole bus (an adapter, a gateway, a board) that holds for the bus as a whole.
// Raw sockets are a connection to each instrument, each ordered in itself, and a write is done when
// it is on its way: how one instrument's messages fall between another's is the network's.
template <typename Flow>
void ExpectTheSameTrafficAsInTheProgram(Link link, Flow flow)
{
    SocketBench overTheLink(steadySensorBench(), {kPowerMeterAddress, kTestSetAddress, kGeneratorAddress}, kSpeed, link);
    flow(overTheLink);
    InProgramBench inTheProgram(steadySensorBench());
    flow(inTheProgram);
    const bool onePath = link != Link::Sockets;
    const std::vector<std::string> heard =
        onePath ? overTheLink.busTraffic() : ByInstrument(overTheLink.busTraffic());
    const std::vector<std::string> expected =
        onePath ? inTheProgram.busTraffic() : ByInstrument(inTheProgram.busTraffic());
    ASSERT_GT(expected.size(), 100u);
    for (std::size_t i = 0; i < std::max(heard.size(), expected.size()); ++i) {
        if (i < heard.size() && i < expected.size() && SameEvent(heard[i], expected[i]))
            continue;
        std::string context;
        for (std::size_t j = i >= 3 ? i - 3 : 0; j < i + 3; ++j)
            context += (j < heard.size() ? heard[j] : "(nothing)") + "   |   " +
                       (j < expected.size() ? expected[j] : "(nothing)") + "\n";
        FAIL() << "bus event " << i << " of " << expected.size() << ", over the link | in the program:\n" << context;
    }
}

class OverEachLink : public testing::TestWithParam<Link> {};

TEST_P(OverEachLink, SourceCalibrationAndVerificationCancelTheHiddenErrorWithTheProgramsTraffic)
{
    ExpectTheSameTrafficAsInTheProgram(GetParam(), [](auto& b) { CalibrateAndVerify(b); });
}

TEST_P(OverEachLink, PowerMeterVerificationPassesWithTheProgramsTraffic)
{
    ExpectTheSameTrafficAsInTheProgram(GetParam(), [](auto& b) { VerifyThePowerMeasurement(b); });
}

std::string linkName(const testing::TestParamInfo<Link>& link)
{
    static const char* const kNames[] = {"Sockets", "PrologixTcp", "PrologixSerial", "LinuxGpib", "Vxi11"};
    return kNames[static_cast<int>(link.param)];
}

INSTANTIATE_TEST_SUITE_P(Links, OverEachLink,
                         testing::Values(Link::Sockets, Link::PrologixTcp, Link::PrologixSerial, Link::LinuxGpib,
                                         Link::Vxi11),
                         linkName);

// The whole 8PSK verification of all five bands, with the baseband delay calibration, through the
// sockets: the bench's physics make it pass only when every band is set up and measured right.
TEST(OverSockets, BurstwiseVerifiesAllFiveBands)
{
    // Its waits are settling times the bench does not need at the sources' own pace.
    SocketBench b(egprsBench(), {kTestSetAddress}, 5 * kSpeed);
    burstwise::clsVisa visaSession(*b.visa, b.prompter, b.clock);
    ASSERT_EQ(burstwise::FindTheT530(visaSession, b.prompter, [](const std::string&) {}), std::vector<int>{0});
    burstwise::MeasurementSettings settings;
    RecordingTestWindow window;
    burstwise::TestSequence sequence({visaSession, b.prompter, settings, burstwise::ReadDelayReferences(runtimeDataFolder()),
                                      "en_US", [] { return std::tm{}; }},
                                     window);
    sequence.prepareForTest(0);
    EXPECT_EQ(sequence.runTest(), burstwise::RunOutcome::Finished);
    sequence.tidyUp();
    EXPECT_EQ(window.verdict, "Pass") << testing::PrintToString(b.promptTexts());
    EXPECT_EQ(sequence.grid().rows(), 3 + 5 * 14);
    EXPECT_EQ(sequence.grid().cell(burstwise::kInformationRow, burstwise::kMarkerColumn).text, "C:DD");
    EXPECT_EQ(window.highestProgress, 115);
    EXPECT_TRUE(b.prompter.shown().empty()) << testing::PrintToString(b.promptTexts());
    EXPECT_TRUE(b.server.stopAndTakeRejected().empty());
}

// The server dies in the middle of the calibration: the run ends with the bus's message, well
// inside the time-outs, and the test set's factors are not left half-written as the run's own.
TEST(OverSockets, AServerKilledMidRunEndsTheRunWithTheBusMessage)
{
    SocketBench b;
    b.gpib->Check();
    const sourcecal::CalFrequencies frequencies = sourcecal::ReadCalFreqs(b.folder.path()).table;
    int waits = 0;
    b.clock.onPump([&] {
        if (++waits == 20)
            b.server.kill();
    });
    const auto start = std::chrono::steady_clock::now();
    sourcecal::CalibrationRun calibration(b.services(), b.window, frequencies);
    RunOutcome outcome = RunOutcome::Completed;
    try {
        outcome = calibration.RunCalibration(1, kRfInOut);
    } catch (const platform::ProgramEnd&) {
        outcome = RunOutcome::Aborted;
    }
    EXPECT_NE(outcome, RunOutcome::Completed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    ASSERT_FALSE(b.prompter.shown().empty());
    const std::string all = testing::PrintToString(b.promptTexts());
    // The bus's own error, once for each instrument the server took with it.
    EXPECT_NE(all.find("Encountered an error while sending a command to the test set ("), std::string::npos) << all;
    EXPECT_NE(all.find("The error is VI_ERROR_"), std::string::npos) << all;
    EXPECT_LE(b.prompter.shown().size(), 3u) << all;
    // What the program wrote is whole: the calibration's record, saying it did not pass, and
    // no temporary file left beside it.
    std::vector<std::filesystem::path> written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(b.folder.path() / "data"))
        if (entry.is_regular_file())
            written.push_back(entry.path());
    ASSERT_EQ(written.size(), 1u) << testing::PrintToString(written);
    EXPECT_EQ(written[0].extension(), ".json");
    std::string json;
    ASSERT_TRUE(platform::ReadWholeFile(written[0], &json));
    EXPECT_EQ(json.back(), '\n');
    EXPECT_EQ(json.find("\"PASS\""), std::string::npos) << json;
}

}  // namespace
