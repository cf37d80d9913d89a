// A client nobody here wrote, PyVISA with pyvisa-py, gets from the t530-sim server the answers
// our own socket backend gets.

#include "t530_sim_process.h"
#include "temp_folder.h"
#include "visa/socket_visa.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

namespace {

using namespace testing_support;

const char* const kQueries[] = {"*idn?", "*opt?", "syst:err?", "syst:curr:ta:mod?", "syst:curr:ta:rev?",
                                "pl13:stat:rfs1:lev:sysl:cal?", "pl13:stat:rfio:rfs:dest?", "PL13:LATCH:RFINT:EEPROM:SERIAL_NUM?",
                                "pl13:vers:calf:coun?", "syst:err?"};

std::string quoted(const std::string& text) { return "'" + text + "'"; }

TEST(PyvisaInterop, PyvisaGetsTheAnswersOurClientGets)
{
    TempFolder folder;
    T530SimProcess server(folder.write("bench.ini", "[GPIB0::14::INSTR]\nType = T530\n"
                                                    "Identity = Vantor Instruments,T5300A,US44010123,A.10.60\n"
                                                    "Options = 002 RF Source 2,003 Omniloop\n"
                                                    "TestApplication = K3101A, A.10.60, GSM Mobile Test\n"));
    const std::string resource = server.socketResource("GPIB0::14::INSTR");

    std::string command = quoted(LINKWRIGHT_SYSTEM_PYTHON) + " " + quoted(LINKWRIGHT_PYVISA_CLIENT) + " " + quoted(resource);
    for (const char* query : kQueries)
        command += " " + quoted(query);
    command += " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string printed;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        printed.append(chunk, got);
    const int status = ::pclose(pipe);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
        GTEST_SKIP() << "PyVISA with pyvisa-py is needed for this test (Debian: python3-pyvisa python3-pyvisa-py): "
                     << printed;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << printed;

    visa::SocketVisa ours;
    visa::ViSession rm = visa::VI_NULL;
    visa::ViSession vi = visa::VI_NULL;
    ours.openDefaultRM(&rm);
    ASSERT_EQ(ours.open(rm, resource, visa::VI_NO_LOCK, visa::VI_TMO_IMMEDIATE, &vi), visa::VI_SUCCESS);
    std::string expected;
    for (const char* query : kQueries) {
        std::string reply;
        ASSERT_EQ(ours.queryLine(vi, query, &reply, 512), visa::VI_SUCCESS) << query;
        expected += std::string(query) + "\t" + reply;
    }
    ours.close(rm);
    EXPECT_EQ(printed, expected);
    EXPECT_NE(printed.find("*idn?\tVantor Instruments,T5300A,US44010123,A.10.60\n"), std::string::npos);
    EXPECT_TRUE(server.stopAndTakeRejected().empty());
}

}  // namespace
