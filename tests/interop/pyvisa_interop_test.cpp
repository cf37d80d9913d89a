// A client nobody here wrote, PyVISA with pyvisa-py, gets from the t530-sim server the answers
// our own socket backend gets, and from t530-sim's VXI-11 gateway the answers our VXI-11 backend
// gets.

#include "t530_sim_process.h"
#include "temp_folder.h"
#include "visa/socket_visa.h"
#include "visa/vxi11_visa.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>
#include <sys/wait.h>

namespace {

using namespace testing_support;

// Sent in this order by both clients. In SCPI syst:err? takes the oldest error from the queue, so
// asking it near the start and again at the end puts an error caused by the queries between into
// the compared text.
const char* const kQueries[] = {"*idn?", "*opt?", "syst:err?", "syst:curr:ta:mod?", "syst:curr:ta:rev?",
                                "pl13:stat:rfs1:lev:sysl:cal?", "pl13:stat:rfio:rfs:dest?", "PL13:LATCH:RFINT:EEPROM:SERIAL_NUM?",
                                "pl13:vers:calf:coun?", "syst:err?"};

// The single quotes keep the shell from treating * and ? in a query as file patterns. Nothing is
// escaped, so the text itself must not contain a single quote.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The section name is the resource both tests ask the server for, and the Identity value is
// searched for word for word in the first test, so the two change together.
const std::string kBench = "[GPIB0::14::INSTR]\nType = T530\nIdentity = Vantor Instruments,T5300A,US44010123,A.10.60\n"
                           "Options = 002 RF Source 2,003 Omniloop\nTestApplication = K3101A, A.10.60, GSM Mobile Test\n";

// What the PyVISA client printed for the resource and queries; its exit status in `status`.
std::string pyvisaAnswers(const std::string& resource, const std::vector<std::string>& queries, int* status)
{
    std::string command = quoted(LINKWRIGHT_SYSTEM_PYTHON) + " " + quoted(LINKWRIGHT_PYVISA_CLIENT) + " " + quoted(resource);
    for (const std::string& query : queries)
        command += " " + quoted(query);
    // Error output joins the printed text, so a skip or failure message can show why the client
    // stopped. It also means that a warning on a good run breaks the exact comparison.
    command += " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string printed;
    // Without a pipe the result is empty and the caller's status keeps the value it had.
    if (pipe == nullptr)
        return printed;
    char chunk[4096];
    // Reads to the end of the output before pclose, since closing the pipe earlier could cut the
    // client off while it still writes. Chunks are appended by length because fread adds no
    // terminator.
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        printed.append(chunk, got);
    *status = ::pclose(pipe);
    return printed;
}

TEST(PyvisaInterop, PyvisaGetsTheAnswersOurClientGets)
{
    TempFolder folder;
    T530SimProcess server(folder.write("bench.ini", kBench));
    const std::string resource = server.socketResource("GPIB0::14::INSTR");
    int status = 0;
    const std::string printed =
        pyvisaAnswers(resource, std::vector<std::string>(std::begin(kQueries), std::end(kQueries)), &status);
    // pclose gives a wait status, not the plain exit code, hence the macros. Exit code 3 means
    // that PyVISA is not installed, and it has to be handled before the assertion below, which
    // accepts only 0.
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
        // Rebuilds the client's output format: query, tab, reply. The reply has to keep its own
        // line end, as none is added here.
        expected += std::string(query) + "\t" + reply;
    }
    // In VISA, closing the resource manager session also closes the sessions opened through it, so
    // vi is not closed separately.
    ours.close(rm);
    EXPECT_EQ(printed, expected);
    // The comparison above would also hold if both clients got the same wrong answer; this pins
    // one answer to the bench file.
    EXPECT_NE(printed.find("*idn?\tVantor Instruments,T5300A,US44010123,A.10.60\n"), std::string::npos);
    EXPECT_TRUE(server.stopAndTakeRejected().empty());
}

// pyvisa-py finds the core channel through the portmapper on port 111: t530-sim answers there
// when it may take the port (as root, with no portmapper running); none when it may not.
std::unique_ptr<T530SimProcess> GatewayWithPortmapper(const TempFolder& folder, std::string* why)
{
    try {
        return std::make_unique<T530SimProcess>(folder.write("bench.ini", kBench),
                                                std::vector<std::string>{"--vxi11", "0", "--portmapper", "yes"});
    } catch (const std::runtime_error& error) {
        *why = error.what();
        return nullptr;
    }
}

TEST(PyvisaInterop, PyvisaDrivesTheVxi11GatewayAsOurBackendDoes)
{
    TempFolder folder;
    std::string why;
    const std::unique_ptr<T530SimProcess> server = GatewayWithPortmapper(folder, &why);
    if (!server)
        GTEST_SKIP() << "t530-sim cannot answer as the portmapper on port 111 here: " << why;
    const std::string resource = server->vxi11Resource("GPIB0::14::INSTR");
    const std::vector<std::string> steps = {"*idn?", "syst:err?", "!clear", "!stb", "*opt?", "syst:err?"};
    int status = 0;
    const std::string printed = pyvisaAnswers(resource, steps, &status);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
        GTEST_SKIP() << "PyVISA with pyvisa-py is needed for this test: " << printed;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << printed;

    visa::Vxi11Visa ours;
    ours.usePort(resource, static_cast<std::uint16_t>(server->port("vxi11")));
    visa::ViSession rm = visa::VI_NULL;
    visa::ViSession vi = visa::VI_NULL;
    ours.openDefaultRM(&rm);
    ASSERT_EQ(ours.open(rm, resource, visa::VI_NO_LOCK, visa::VI_TMO_IMMEDIATE, &vi), visa::VI_SUCCESS);
    std::string expected;
    for (const std::string& step : steps) {
        std::string reply;
        if (step == "!clear") {
            ASSERT_EQ(ours.clear(vi), visa::VI_SUCCESS);
            reply = "done\n";
        } else if (step == "!stb") {
            reply = "0\n";  // the simulated test set has nothing to report
        } else {
            ASSERT_EQ(ours.queryLine(vi, step, &reply, 512), visa::VI_SUCCESS) << step;
        }
        expected += step + "\t" + reply;
    }
    ours.close(rm);
    EXPECT_EQ(printed, expected);
    EXPECT_TRUE(server->stopAndTakeRejected().empty());
}

// pyvisa-py reads a reply chunk_size bytes a call, and locks and triggers with the core
// channel's own procedures: each gets its answer or a VISA error, never an RPC failure. (The
// small chunk divides neither reply: pyvisa-py reads on after a last part of exactly its size.)
TEST(PyvisaInterop, PyvisaReadsInChunksLocksAndTriggersThroughTheGateway)
{
    TempFolder folder;
    std::string why;
    const std::unique_ptr<T530SimProcess> server = GatewayWithPortmapper(folder, &why);
    if (!server)
        GTEST_SKIP() << "t530-sim cannot answer as the portmapper on port 111 here: " << why;
    const std::vector<std::string> steps = {"!chunk=7", "*idn?", "*opt?", "!chunk=20480", "*idn?",
                                            "!lock",    "!trigger", "*idn?"};
    int status = 0;
    const std::string printed = pyvisaAnswers(server->vxi11Resource("GPIB0::14::INSTR"), steps, &status);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
        GTEST_SKIP() << "PyVISA with pyvisa-py is needed for this test: " << printed;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << printed;
    const std::string identity = "Vantor Instruments,T5300A,US44010123,A.10.60";
    EXPECT_EQ(printed, "!chunk=7\tdone\n*idn?\t" + identity + "\n*opt?\t002 RF Source 2,003 Omniloop\n"
                       "!chunk=20480\tdone\n*idn?\t" + identity + "\n!lock\tdone\n"
                       // the bench's instruments take no group execute trigger
                       "!trigger\tVI_ERROR_NSUP_OPER\n*idn?\t" + identity + "\n");
    EXPECT_TRUE(server->stopAndTakeRejected().empty());
}

}  // namespace
