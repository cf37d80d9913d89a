// Aliases beside the simulated bench: the bus search and the sessions see one GPIB bus.

#include "platform/manual_clock.h"
#include "platform/program_end.h"
#include "platform/scripted_prompter.h"
#include "app/program_setup.h"
#include "t530_sim_process.h"
#include "temp_folder.h"
#include "test_bench.h"
#include "visa/routing_visa.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;
using namespace visa;

// A remote bench with a second test set at GPIB0::14, reached through an alias.
struct MixedBench {
    // The member initialisers have already built visa over local.bench when this body runs, so the
    // instruments join a bench the router holds, and a search must still find them.
    MixedBench()
        : server(folder.write("remote.ini", "[GPIB0::14::INSTR]\nType = T530\nIdentity = Vantor Instruments,T5300A,"
                                            "GB45990001,A.10.60\nTestApplication = K3101A, A.10.60, GSM Mobile Test\n"))
    {
        local.addPowerMeter();
        local.addTestSet();  // shadowed by the alias
    }
    // Returns the matching names in the order the router gives them. findRsrc hands over the first
    // match itself and findNext the rest, until it returns something other than VI_SUCCESS; with
    // no match the vector stays empty.
    std::vector<std::string> search(const std::string& expression)
    {
        ViSession rm = VI_NULL;
        visa->openDefaultRM(&rm);
        ViFindList list = VI_NULL;
        std::uint32_t count = 0;
        std::string resource;
        std::vector<std::string> found;
        if (visa->findRsrc(rm, expression, &list, &count, &resource) == VI_SUCCESS) {
            found.push_back(resource);
            while (visa->findNext(list, &resource) == VI_SUCCESS)
                found.push_back(resource);
        }
        // The find list is not closed on its own: closing the manager has to take it along, which
        // the openObjects() count of 0 in the first test also covers.
        visa->close(rm);
        return found;
    }

    // The order of these members matters: the server is built from a file written into folder, and
    // visa needs both the server's resource name and local.bench. Destruction runs the other way,
    // so the router goes before what it uses.
    TempFolder folder;
    T530SimProcess server;
    TestBench local;
    std::unique_ptr<RoutingVisa> visa = std::make_unique<RoutingVisa>(
        std::make_unique<sim::SimVisa>(local.bench),
        std::vector<ResourceAlias>{{"GPIB0::14::INSTR", server.socketResource("GPIB0::14::INSTR")},
                                   {"GPIB1::5::INSTR", "TCPIP0::127.0.0.1::9::SOCKET"}});
};

TEST(AliasRouting, TheSearchFindsAliasesAsGpibInstrumentsAndAnAliasShadowsTheBus)
{
    MixedBench b;
    // GPIB0::14 exists both as alias and on the bench but is listed once. GPIB1::5 is listed
    // although opening it fails below, so a match does not mean that the instrument answers.
    EXPECT_EQ(b.search("GPIB?*INSTR"),
              (std::vector<std::string>{"GPIB0::13::INSTR", "GPIB0::14::INSTR", "GPIB1::5::INSTR"}));
    EXPECT_EQ(b.search("GPIB1::?*"), (std::vector<std::string>{"GPIB1::5::INSTR"}));
    EXPECT_TRUE(b.search("ASRL?*").empty());

    ViSession rm = VI_NULL;
    ViSession vi = VI_NULL;
    b.visa->openDefaultRM(&rm);
    // The alias is spelled in capitals, so this name is found only if case is ignored.
    ASSERT_EQ(b.visa->open(rm, "gpib0::14::instr", VI_NO_LOCK, VI_TMO_IMMEDIATE, &vi), VI_SUCCESS);
    std::string reply;
    EXPECT_EQ(b.visa->queryLine(vi, "*idn?", &reply, 512), VI_SUCCESS);
    EXPECT_EQ(reply, "Vantor Instruments,T5300A,GB45990001,A.10.60\n");  // the remote one
    // The start values differ from the expected ones (board 9 against 0, address 0 against 14), so
    // a call that writes nothing cannot pass. The session runs over a socket yet has to report the
    // GPIB address of its alias.
    ViAttrState type = 0, board = 9, address = 0;
    b.visa->getAttribute(vi, VI_ATTR_INTF_TYPE, &type);
    b.visa->getAttribute(vi, VI_ATTR_INTF_NUM, &board);
    b.visa->getAttribute(vi, VI_ATTR_GPIB_PRIMARY_ADDR, &address);
    EXPECT_EQ(type, VI_INTF_GPIB);
    EXPECT_EQ(board, 0u);
    EXPECT_EQ(address, 14u);
    // The local bus is still there for what has no alias.
    ViSession meter = VI_NULL;
    ASSERT_EQ(b.visa->open(rm, "GPIB0::13::INSTR", VI_NO_LOCK, VI_TMO_IMMEDIATE, &meter), VI_SUCCESS);
    EXPECT_EQ(b.visa->queryLine(meter, "*idn?", &reply, 512), VI_SUCCESS);
    EXPECT_EQ(reply, kPowerMeterIdentity + "\n");
    // An alias whose gateway does not answer fails to open like an absent instrument.
    ViSession absent = VI_NULL;
    EXPECT_EQ(b.visa->open(rm, "GPIB1::5::INSTR", VI_NO_LOCK, VI_TMO_IMMEDIATE, &absent), VI_ERROR_RSRC_NFOUND);
    // vi and meter are still open here; closing the manager must close them too, or the count
    // below is not 0.
    EXPECT_EQ(b.visa->close(rm), VI_SUCCESS);
    EXPECT_EQ(b.visa->openObjects(), 0u);
    // Nothing reached the shadowed local test set, so the identity query went to the remote one
    // alone.
    EXPECT_TRUE(b.local.writes(kTestSetAddress).empty());
}

// The text put below [Aliases], which may span two lines, and a part of the message it must cause.
struct BadAlias {
    const char* line;
    const char* complaint;
};

TEST(AliasSettings, AMistakeNamesTheFileAndLineAndEndsTheProgram)
{
    const BadAlias cases[] = {
        {"GPIB0::14::INSTR = TCPIP0::host::5025::INSTR", "is no socket resource name"},
        {"GPIB0::14::INSTR = TCPIP0::host:5025::SOCKET", "is no socket resource name"},
        {"GPIB0::99::INSTR = TCPIP0::host::5025::SOCKET", "is no GPIB resource name"},
        {"TCPIP0::host::5025::SOCKET = TCPIP0::host::5025::SOCKET", "is no GPIB resource name"},
        {"GPIB0::14::INSTR = TCPIP0::a::5025::SOCKET\nGPIB0::14 = TCPIP0::b::5025::SOCKET", "is given twice"},
        {"GPIB0::14::INSTR = TCPIP0::host::5025::SOCKET, Port = 1024", "only a VXI-11 target"},
        {"GPIB0::14::INSTR = TCPIP0::host::gpib0;14::INSTR", "nor VXI-11 device"},
    };
    for (const BadAlias& c : cases) {
        SCOPED_TRACE(c.line);
        TempFolder folder;
        folder.write("Linkwright.ini", std::string("[VISA]\nBackend = sockets\n[Aliases]\n") + c.line + "\n");
        platform::ScriptedPrompter prompter;
        platform::ManualClock clock;
        // Loading and opening sit in one expression, so either step may be the one that ends the
        // program.
        EXPECT_THROW(app::OpenConfiguredVisa(app::LoadSettings(folder.path(), prompter), prompter, clock),
                     platform::ProgramEnd);
        // The text below is read from entry 0, so a wrong count stops the test here, with the
        // remaining cases not run.
        ASSERT_EQ(prompter.shown().size(), 1u);
        const std::string& text = prompter.shown()[0].prompt.text;
        const bool twice = std::string(c.complaint) == "is given twice";
        EXPECT_NE(text.find((folder.path() / "Linkwright.ini").string() + ", line " + (twice ? "5" : "4")),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(c.complaint), std::string::npos) << text;
    }
}

// The router lets go of the connections its backends keep once no session uses them: here a
// Prologix adapter, which serves one client at a time, then serves another program.
TEST(AliasRouting, LetsGoOfAnIdleAdapterForAnotherProgram)
{
    TempFolder folder;
    T530SimProcess server(folder.write("bench.ini", "[GPIB0::14::INSTR]\nType = Generic\nIdentity = X,Y,1,1\n"),
                          {"--prologix", "0"});
    const std::string adapter = server.prologixResource("GPIB0::14::INSTR");
    // There is no local backend here, only the alias.
    RoutingVisa program(nullptr, {{"GPIB0::14::INSTR", adapter}});
    ViSession rm = VI_NULL;
    ViSession vi = VI_NULL;
    program.openDefaultRM(&rm);
    ASSERT_EQ(program.open(rm, "GPIB0::14::INSTR", VI_NO_LOCK, VI_TMO_IMMEDIATE, &vi), VI_SUCCESS);
    EXPECT_EQ(program.printLine(vi, "*cls"), VI_SUCCESS);
    EXPECT_EQ(program.close(vi), VI_SUCCESS);
    PrologixVisa other;
    ViSession otherRm = VI_NULL;
    ViSession theirs = VI_NULL;
    other.openDefaultRM(&otherRm);
    // The session is closed but its connection is still kept, so the adapter does not serve the
    // second client.
    EXPECT_EQ(other.open(otherRm, adapter, VI_NO_LOCK, VI_TMO_IMMEDIATE, &theirs), VI_ERROR_RSRC_NFOUND);
    // The manager rm is still open: only sessions keep a connection in use.
    program.releaseIdleLinks();
    EXPECT_EQ(other.open(otherRm, adapter, VI_NO_LOCK, VI_TMO_IMMEDIATE, &theirs), VI_SUCCESS);
}

}  // namespace
