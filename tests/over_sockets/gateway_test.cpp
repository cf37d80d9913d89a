// Linkwright's bus check through LAN gateways that behave as many do: each serves one client at a
// time, and some greet a new connection a few milliseconds after accepting it.
#include "app/program_setup.h"
#include "instrument/gpib.h"
#include "platform/program_end.h"
#include "platform/scripted_prompter.h"
#include "scaled_real_clock.h"
#include "serial_gateway.h"
#include "t530_sim_process.h"
#include "temp_folder.h"
#include "test_bench.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace testing_support;

const std::string kTestSetIdentity = "Vantor Instruments,T5300A,US44010123,A.10.60";

std::string benchText()
{
    return "[Bench]\nSeed = " + std::to_string(BenchSeed()) +
           "\nTimeScale = 0.01\nState = bench.state\n"
           "[GPIB0::13::INSTR]\nType = PowerMeter\nIdentity = " +
           kPowerMeterIdentity + "\n[GPIB0::14::INSTR]\nType = T530\nIdentity = " + kTestSetIdentity +
           "\nOptions = 002 RF Source 2,003 Omniloop\nRFInterfacePart = 5063061811\nRFInterfaceSerial = US412300123456\n"
           "HardwareIndex = 9\nFirmwareLevel = 9\nCalFile = rfsrc1_level_sys_loss\nCalFile = rfsrc2_level_sys_loss\n"
           "CalFile = rfsrc1_aux_level_sys_loss\nCalFile = rfsrc2_aux_level_sys_loss\n"
           "TestApplication = K3101A, A.10.60, GSM Mobile Test\n"
           "[GPIB0::19::INSTR]\nType = SignalGenerator\nIdentity = " +
           kGeneratorIdentity + "\n";
}

// The three instruments of a served bench, each behind a gateway of its own; the settings name the
// gateways, with `aliasOption` after each target.
struct GatewayBench {
    GatewayBench(const std::vector<int>& greetingDelaysMs, const std::string& aliasOption)
        : server(folder.write("bench.ini", benchText()))
    {
        const std::vector<std::string> resources{kPowerMeterAddress, kTestSetAddress, kGeneratorAddress};
        std::string settings = "[VISA]\nBackend = sockets\n[Aliases]\n";
        for (std::size_t i = 0; i < resources.size(); ++i) {
            const int delay = greetingDelaysMs.empty() ? -1 : greetingDelaysMs[i];
            gateways.push_back(std::make_unique<SerialGateway>(server.port(resources[i]),
                                                               delay < 0 ? "" : "WELCOME TO THE LAB GATEWAY\n",
                                                               std::max(delay, 0)));
            settings += resources[i] + " = " + gateways.back()->resource() + aliasOption + "\n";
        }
        folder.write("Linkwright.ini", settings);
        visa = app::OpenConfiguredVisa(app::LoadSettings(folder.path(), prompter), prompter, clock);
        gpib = std::make_unique<instrument::clsGPIB>(*visa, prompter, clock, record, runtimeDataFolder() / "InstrInfo.txt");
    }

    TempFolder folder;
    T530SimProcess server;
    std::vector<std::unique_ptr<SerialGateway>> gateways;
    ScaledRealClock clock{1};
    platform::ScriptedPrompter prompter{"Linkwright"};
    instrument::InstrumentRecord record;
    std::unique_ptr<visa::Visa> visa;
    std::unique_ptr<instrument::clsGPIB> gpib;
};

// The bus check opens a second session to the test set while its first is still open: through a
// gateway that serves one client at a time, both go over the one connection, so nothing waits.
TEST(Gateways, OneClientAtATimeServesTheWholeCheck)
{
    GatewayBench b({}, "");
    const auto start = std::chrono::steady_clock::now();
    b.gpib->Check();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(b.prompter.shown().empty()) << b.prompter.lastText();
    EXPECT_EQ(b.record.InstrIdentity[instrument::kTestSet], kTestSetIdentity);
    EXPECT_TRUE(b.record.RFSource2Present);
    EXPECT_TRUE(b.server.stopAndTakeRejected().empty());
}

// Gateways that greet 0, 5 and 30 ms after accepting: named with their greeting time, every
// connection waits for the greeting and drops it, so every identity reads right, query after
// query, also when each round connects anew (the connections let go, as for a companion program).
TEST(Gateways, LateGreetingsAreNeverReadAsAnswers)
{
    GatewayBench b({0, 5, 30}, ", GreetingMs = 50");
    b.gpib->Check();
    EXPECT_TRUE(b.prompter.shown().empty()) << b.prompter.lastText();
    EXPECT_EQ(b.record.InstrIdentity[instrument::kPowerMeter], kPowerMeterIdentity);
    EXPECT_EQ(b.record.InstrIdentity[instrument::kTestSet], kTestSetIdentity);
    EXPECT_EQ(b.record.InstrIdentity[instrument::kSignalGenerator], kGeneratorIdentity);
    for (int i = 0; i < 5; ++i) {
        b.visa->releaseIdleLinks();
        EXPECT_EQ(b.gpib->Query(instrument::kPowerMeter, "*idn?"), kPowerMeterIdentity);
        EXPECT_EQ(b.gpib->Query(instrument::kTestSet, "*idn?"), kTestSetIdentity);
        EXPECT_EQ(b.gpib->Query(instrument::kSignalGenerator, "*idn?"), kGeneratorIdentity);
    }
    EXPECT_GE(b.gateways[1]->clientsServed(), 5);
    // A device clear starts a new connection, whose late greeting is dropped as well.
    visa::ViSession rm = visa::VI_NULL;
    visa::ViSession vi = visa::VI_NULL;
    ASSERT_EQ(b.visa->openDefaultRM(&rm), visa::VI_SUCCESS);
    ASSERT_EQ(b.visa->open(rm, kGeneratorAddress, 0, 0, &vi), visa::VI_SUCCESS);
    EXPECT_EQ(b.visa->clear(vi), visa::VI_SUCCESS);
    std::string reply;
    EXPECT_EQ(b.visa->queryLine(vi, "*idn?", &reply, 512), visa::VI_SUCCESS);
    EXPECT_EQ(reply, kGeneratorIdentity + "\n");
    b.visa->close(rm);
    EXPECT_TRUE(b.server.stopAndTakeRejected().empty());
}

// An alias's option that is not the greeting's time is refused, naming the file and line.
TEST(Gateways, AnUnknownAliasOptionIsRefused)
{
    TempFolder folder;
    folder.write("Linkwright.ini", "[Aliases]\nGPIB0::14::INSTR = TCPIP0::gw::5025::SOCKET, Greeting = soon\n");
    platform::ScriptedPrompter prompter;
    try {
        app::LoadSettings(folder.path(), prompter);
        ADD_FAILURE() << "the option was taken";
    } catch (const platform::ProgramEnd&) {
        EXPECT_NE(prompter.lastText().find("line 2"), std::string::npos) << prompter.lastText();
        EXPECT_NE(prompter.lastText().find("GreetingMs = <0 to 10000>"), std::string::npos) << prompter.lastText();
    }
}

}  // namespace
