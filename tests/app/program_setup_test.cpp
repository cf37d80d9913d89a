/*
 * Checks how a program gets from a folder of ini files to a working instrument bus. Apart from the
 * last two tests, the path is the same: LoadSettings reads the folder and OpenConfiguredVisa
 * builds the backend the settings name, with OpenConfiguredTrace between them where calls are
 * recorded. The ScriptedPrompter keeps messages for inspection and the ManualClock supplies time,
 * so a failed start shows as a platform::ProgramEnd plus one kept message. The bus is handed the
 * trace as a plain pointer, so the trace is declared first and outlives it.
 */
#include "instrument/gpib.h"
#include "platform/manual_clock.h"
#include "platform/program_end.h"
#include "platform/scripted_prompter.h"
#include "app/program_setup.h"
#include "sim/sim_visa.h"
#include "temp_folder.h"
#include "platform/text.h"
#include "platform/text_file.h"
#include "visa/system_visa.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testing_support::TempFolder;

TEST(ProgramSetup, BrokenBenchDescriptionIsShownAndEndsTheProgram)
{
    TempFolder folder;
    folder.write("Linkwright.ini", "[VISA]\nBackend = simulated\nBench = SimBench.ini\n");
    folder.write("SimBench.ini", "[GPIB0::1::INSTR]\nType = Toaster\nIdentity = X\n");
    platform::ScriptedPrompter prompter;
    platform::ManualClock clock;
    EXPECT_THROW(app::OpenConfiguredVisa(app::LoadSettings(folder.path(), prompter), prompter, clock), platform::ProgramEnd);
    // An assertion rather than an expectation, because the next line indexes the first message.
    // Exactly one also means the error is not reported again on its way out.
    ASSERT_EQ(prompter.shown().size(), 1u);
    const std::string& text = prompter.shown()[0].prompt.text;
    EXPECT_NE(text.find((folder.path() / "SimBench.ini").string() + ", line 2"), std::string::npos) << text;
}

// A settings error the backend meets is named by the full path of the settings file, as the
// errors met reading it are.
TEST(ProgramSetup, ASimulatedBackendWithoutABenchNamesTheSettingsFullPath)
{
    TempFolder folder;
    folder.write("Linkwright.ini", "[VISA]\nBackend = simulated\n");
    platform::ScriptedPrompter prompter;
    platform::ManualClock clock;
    EXPECT_THROW(app::OpenConfiguredVisa(app::LoadSettings(folder.path(), prompter), prompter, clock),
                 platform::ProgramEnd);
    ASSERT_EQ(prompter.shown().size(), 1u);
    // The whole text is compared, so the full path must appear once, between the fixed opening and
    // the backend's own complaint.
    EXPECT_EQ(prompter.lastText(), "The settings could not be read: " + (folder.path() / "Linkwright.ini").string() +
                                       ": the simulated backend needs a Bench file. Program will end.");
}

TEST(ProgramSetup, SimulatedBackendFromTheDeliveredSettings)
{
    platform::ScriptedPrompter prompter;
    platform::ManualClock clock;
    // Runs on the delivered data folder itself, so changing the backend named in its settings
    // fails here.
    const auto visa = app::OpenConfiguredVisa(app::LoadSettings(LINKWRIGHT_RUNTIME_DATA_DIR, prompter), prompter, clock);
    // The cast needs the bare backend. With no trace handed over the bus comes back unwrapped; a
    // wrapper such as a tracing bus around it would make the cast give null.
    EXPECT_NE(dynamic_cast<sim::SimVisa*>(visa.get()), nullptr);
    EXPECT_TRUE(prompter.shown().empty());
}

TEST(ProgramSetup, SystemBackendWhenTheSettingsSaySo)
{
    TempFolder folder;
    folder.write("Linkwright.ini", "[VISA]\nBackend = system\nLibrary = libvisa.so\n");
    platform::ScriptedPrompter prompter;
    platform::ManualClock clock;
    // No VISA library has to be installed for this: opening the system backend does not yet need
    // the library, as the next test shows with a path that does not exist.
    const auto visa = app::OpenConfiguredVisa(app::LoadSettings(folder.path(), prompter), prompter, clock);
    EXPECT_NE(dynamic_cast<visa::SystemVisa*>(visa.get()), nullptr);
}

TEST(ProgramSetup, SystemLibraryThatDoesNotExistEndsAtTheFirstCheck)
{
    TempFolder folder;
    folder.write("Linkwright.ini", "[VISA]\nBackend = system\nLibrary = /nonexistent/libvisa.so\n");
    platform::ScriptedPrompter prompter;
    platform::ManualClock clock;
    // Stands outside the EXPECT_THROW on purpose of order: opening must succeed with the missing
    // library, and the failure belongs to Check below.
    const auto visa = app::OpenConfiguredVisa(app::LoadSettings(folder.path(), prompter), prompter, clock);
    instrument::InstrumentRecord record;
    instrument::clsGPIB gpib(*visa, prompter, clock, record, std::filesystem::path(LINKWRIGHT_RUNTIME_DATA_DIR) / "InstrInfo.txt");
    EXPECT_THROW(gpib.Check(), platform::ProgramEnd);
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].prompt.title, "Notification");
    // The wording is fixed and does not follow the settings: they name /nonexistent/libvisa.so,
    // yet the message speaks of Visa32.dll.
    EXPECT_EQ(prompter.shown()[0].prompt.text,
              "No software for GPIB seems to be installed. Specifically, the correct Visa32.dll is not "
              "installed. Program will end.");
}

}  // namespace

namespace {

// The trace lives in the logs, apart from the reports; one an earlier version kept among them
// goes on there, its older parts with it.
TEST(ProgramSetup, TheTraceSettingRecordsEveryCallInTheLogsFolder)
{
    TempFolder folder;
    std::filesystem::create_directory(folder.path() / "data");
    folder.write("data/visa-trace.txt", "an earlier call\n");
    folder.write("data/visa-trace.txt.1", "an older call\n");
    folder.write("SimBench.ini", "[GPIB0::14::INSTR]\nType = Generic\nIdentity = Vantor Instruments,T5300A,1,1\n");
    folder.write("Linkwright.ini", "[VISA]\nBackend = simulated\nBench = SimBench.ini\nTrace = yes\n");
    platform::ScriptedPrompter prompter;
    platform::ManualClock clock;
    const platform::AppSettings settings = app::LoadSettings(folder.path(), prompter);
    // The files in data are moved by this call, before any bus exists, which is why the folders
    // can be checked straight afterwards.
    const auto trace = app::OpenConfiguredTrace(settings, folder.path());
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(trace->file(), folder.path() / "logs" / "visa-trace.txt");
    // Both checks are needed for each name: present in logs alone would also pass for a copy that
    // left the old file behind.
    for (const char* name : {"visa-trace.txt", "visa-trace.txt.1"}) {
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "data" / name)) << name;
        EXPECT_TRUE(std::filesystem::exists(folder.path() / "logs" / name)) << name;
    }
    const auto visa = app::OpenConfiguredVisa(settings, prompter, clock, trace.get());
    visa::ViSession rm = visa::VI_NULL;
    visa->openDefaultRM(&rm);
    visa->close(rm);
    // One line for openDefaultRM and one for close. The line already in the file taken over from
    // data is not counted among the recent ones.
    EXPECT_EQ(trace->recentLines().size(), 2u);

    // Replaces the settings file; the settings loaded earlier are a separate value, so they are
    // loaded afresh. With the trace off the result is null, not an idle trace.
    folder.write("Linkwright.ini", "[VISA]\nBackend = simulated\nBench = SimBench.ini\nTrace = no\n");
    EXPECT_EQ(app::OpenConfiguredTrace(app::LoadSettings(folder.path(), prompter), folder.path()), nullptr);
}

}  // namespace

namespace {

// One program's session to the test set of the delivered simulated bench in `folder`.
struct BenchProgram {
    explicit BenchProgram(const std::filesystem::path& folder)
        : visa(app::OpenConfiguredVisa(app::LoadSettings(folder, prompter), prompter, clock))
    {
        visa->openDefaultRM(&rm);
        // The 0 asks for no lock and 2000 is the open timeout in milliseconds. The session depends
        // on rm, so the resource manager has to be opened first.
        visa->open(rm, "GPIB0::14::INSTR", 0, 2000, &vi);
    }
    std::string ask(const std::string& query)
    {
        std::string reply;
        visa->queryLine(vi, query, &reply, 256);
        // Replies arrive with their line ending, which is trimmed so that callers can compare
        // plain values such as "1".
        return platform::trim(reply);
    }

    // The prompter and the clock must stay declared above visa: members are initialised in
    // declaration order and the constructor passes both while building the bus. Destruction runs
    // in reverse, so the bus goes before the clock it was given.
    platform::ScriptedPrompter prompter;
    platform::ManualClock clock;
    std::unique_ptr<visa::Visa> visa;
    visa::ViSession rm = 0;
    visa::ViSession vi = 0;
};

// Linkwright starts Burstwise as a program of its own: on the simulated bench both read the
// bench's stored state, so what one program stored the other finds.
TEST(ProgramSetup, ProgramsOnTheSimulatedBenchShareItsStoredState)
{
    TempFolder folder;
    // Working on copies makes the bench write its state into the temporary folder and leaves the
    // delivered data as it was.
    for (const char* file : {"Linkwright.ini", "SimBench.ini"})
        std::filesystem::copy(std::filesystem::path(LINKWRIGHT_RUNTIME_DATA_DIR) / file, folder.path() / file);
    {
        // The inner block ends the first program before the second opens, so the value read later
        // can come from the stored state alone and not from a bench still in memory.
        BenchProgram linkwright(folder.path());
        EXPECT_EQ(linkwright.ask("SYSTem:CURRent:TA:MODel?"), "\"K3107A\"");
        // The order matters: the data lies between BEG and END, and STOR follows once the block is
        // closed. The value 0.00005 goes to position 2,0, which the second program asks for.
        for (const char* command : {"PL13:CAL:BEG", "PL13:CAL:DATA 'tdma_bbgen_data_delay1',2,0,0.00005", "PL13:CAL:END",
                                    "PL13:CAL:STOR"})
            linkwright.visa->printLine(linkwright.vi, command);
        // Time on a manual clock does not pass by itself, so the loop moves it on by 500 between
        // polls until the bench reports that it is done.
        while (linkwright.ask("SYSTem:SYNC?") != "1")
            linkwright.clock.advance(500);
    }
    BenchProgram burstwise(folder.path());
    EXPECT_EQ(burstwise.ask("PL13:CAL:DATA? 'tdma_bbgen_data_delay1',2,0"), "0.00005");
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "SimBench.state"));
}

}  // namespace

namespace {

// The program's own waits keep the simulated bench's pace; with any other backend they are as
// prescribed.
TEST(ProgramSetup, WaitsKeepTheSimulatedBenchsPace)
{
    TempFolder folder;
    folder.write("Linkwright.ini", "[VISA]\nBackend = simulated\nBench = SimBench.ini\n");
    folder.write("SimBench.ini", "[Bench]\nTimeScale = 0.02\nState = SimBench.state\n");
    platform::ScriptedPrompter prompter;
    platform::ManualClock clock;
    const auto visa = app::OpenConfiguredVisa(app::LoadSettings(folder.path(), prompter), prompter, clock);
    // Opening the bus has a side effect on the clock it is given: the bench's TimeScale becomes
    // the clock's pace.
    EXPECT_DOUBLE_EQ(clock.waitPace(), 0.02);
    clock.waitMs(200000);
    // 200000 ms at a pace of 0.02 passes as 4000 ms of clock time.
    EXPECT_EQ(clock.nowMs(), 4000);
    // The record of waits holds the prescribed length, not the shortened one, so tests can still
    // check what was asked for.
    EXPECT_EQ(clock.waits(), std::vector<std::int64_t>{200000});

    TempFolder sockets;
    sockets.write("Linkwright.ini", "[VISA]\nBackend = sockets\n");
    // A second clock is needed because the first already carries the pace 0.02, which would hide
    // whether the sockets backend leaves it at 1.0.
    platform::ManualClock real;
    const auto socketVisa = app::OpenConfiguredVisa(app::LoadSettings(sockets.path(), prompter), prompter, real);
    EXPECT_DOUBLE_EQ(real.waitPace(), 1.0);
}

}  // namespace

namespace {

// The programs make their instrument calls on an I/O thread of their own; the trace still sees
// every call, on the caller's side, and the bench answers as before.
TEST(ProgramSetup, InstrumentCallsOnTheirOwnThreadReachTheBenchAndTheTrace)
{
    TempFolder folder;
    folder.write("Linkwright.ini", "[VISA]\nBackend = simulated\nBench = SimBench.ini\nTrace = yes\n");
    folder.write("SimBench.ini", "[GPIB0::13::INSTR]\nType = PowerMeter\nIdentity = " +
                                     std::string("Vantor Instruments,VP4418,MY41001234,A1.05.00") + "\n");
    platform::ScriptedPrompter prompter;
    platform::ManualClock clock;
    const platform::AppSettings settings = app::LoadSettings(folder.path(), prompter);
    const std::unique_ptr<visa::IoTrace> trace = app::OpenConfiguredTrace(settings, folder.path());
    ASSERT_NE(trace, nullptr);
    // IoThread::Own moves the backend's calls to a separate thread, yet the calls below still
    // return their status and fill their output arguments before the next line runs.
    const auto visa = app::OpenConfiguredVisa(settings, prompter, clock, trace.get(), app::IoThread::Own);
    visa::ViSession rm = visa::VI_NULL;
    visa::ViSession meter = visa::VI_NULL;
    ASSERT_EQ(visa->openDefaultRM(&rm), visa::VI_SUCCESS);
    ASSERT_EQ(visa->open(rm, "GPIB0::13::INSTR", visa::VI_NO_LOCK, visa::VI_TMO_IMMEDIATE, &meter), visa::VI_SUCCESS);
    std::string identity;
    EXPECT_EQ(visa->queryLine(meter, "*idn?", &identity, 256), visa::VI_SUCCESS);
    // Unlike BenchProgram::ask, this compares the raw reply, line ending included.
    EXPECT_EQ(identity, "Vantor Instruments,VP4418,MY41001234,A1.05.00\n");
    EXPECT_EQ(visa->close(rm), visa::VI_SUCCESS);
    std::string traced;
    // The file is read while the trace is still open, so the traced call must have reached the
    // disk by now and not wait for the trace to be destroyed.
    platform::ReadWholeFile(trace->file(), &traced);
    EXPECT_NE(traced.find("*idn?"), std::string::npos) << traced;
}

}  // namespace

namespace {

// An installed program's folder is not its to write: the trace and the simulated bench's state go
// to the writable folder, and nothing new appears beside the delivered files.
TEST(ProgramSetup, TraceAndBenchStateGoToTheWritableFolder)
{
    TempFolder delivered;
    delivered.write("Linkwright.ini", "[VISA]\nBackend = simulated\nBench = SimBench.ini\nTrace = yes\n");
    delivered.write("SimBench.ini", "[Bench]\nState = SimBench.state\n[GPIB0::14::INSTR]\nType = T530\n"
                                    "Identity = Vantor Instruments,T5300A,US44010123,A.10.60\n"
                                    "TestApplication = K3101A, A.10.60, GSM Mobile Test\n");
    TempFolder writable;
    platform::ScriptedPrompter prompter;
    platform::ManualClock clock;
    const platform::AppSettings settings = app::LoadSettings(delivered.path(), prompter);
    const std::unique_ptr<visa::IoTrace> trace = app::OpenConfiguredTrace(settings, writable.path());
    {
        // The writable folder is passed separately from the settings, which still lead to the
        // delivered bench file. The trace was given the same folder when it was opened.
        const auto visa = app::OpenConfiguredVisa(settings, prompter, clock, trace.get(), app::IoThread::Caller,
                                                  writable.path());
        visa::ViSession rm = visa::VI_NULL;
        visa::ViSession testSet = visa::VI_NULL;
        visa->openDefaultRM(&rm);
        visa->open(rm, "GPIB0::14::INSTR", visa::VI_NO_LOCK, visa::VI_TMO_IMMEDIATE, &testSet);
        // Gives the bench a change to keep; the block then ends the bus before the state file is
        // looked for.
        EXPECT_EQ(visa->printLine(testSet, "PL13:LATCh:FPAN:EEPROM:NAME 'bench 4'"), visa::VI_SUCCESS);
        visa->close(rm);
    }
    EXPECT_TRUE(std::filesystem::exists(writable.path() / "SimBench.state"));
    EXPECT_TRUE(std::filesystem::exists(writable.path() / "logs" / "visa-trace.txt"));
    std::vector<std::string> deliveredFiles;
    // The walk is recursive and takes folders as well as files, so even an empty logs folder
    // created beside the delivered files would show up.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(delivered.path()))
        deliveredFiles.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(deliveredFiles.begin(), deliveredFiles.end());
    EXPECT_EQ(deliveredFiles, (std::vector<std::string>{"Linkwright.ini", "SimBench.ini"}));
}

}  // namespace

namespace {

// An installed program's user keeps settings of their own where the program writes; the bench
// file those name is the delivered one unless the user has one of their own.
TEST(ProgramSetup, TheUsersOwnSettingsComeBeforeTheDelivered)
{
    TempFolder delivered;
    delivered.write("Linkwright.ini", "[VISA]\nBackend = simulated\nBench = SimBench.ini\nTrace = no\n");
    delivered.write("SimBench.ini", "[Bench]\n");
    TempFolder user;
    platform::ScriptedPrompter prompter;
    // The delivered folder comes first and the user's second; swapping them would turn the
    // precedence around.
    const platform::ProgramFolders folders{delivered.path(), user.path()};
    // The user's folder is still empty here, so the delivered Trace = no applies.
    EXPECT_FALSE(app::LoadSettings(folders, prompter).visaTrace);

    user.write("Linkwright.ini", "[VISA]\nBackend = simulated\nBench = SimBench.ini\nTrace = yes\n");
    const platform::AppSettings own = app::LoadSettings(folders, prompter);
    EXPECT_TRUE(own.visaTrace);
    // The bench is looked up on its own: the settings come from the user's folder, but the
    // SimBench.ini they name is found in the delivered one.
    EXPECT_EQ(own.simulatedBench, delivered.path() / "SimBench.ini");
    user.write("SimBench.ini", "[Bench]\n");
    EXPECT_EQ(app::LoadSettings(folders, prompter).simulatedBench, user.path() / "SimBench.ini");
    // Falling back to a delivered file is normal and must not prompt the user.
    EXPECT_TRUE(prompter.shown().empty());
}

// A companion program is started only once the bus has let go of the connections it keeps, and
// Linkwright's calls go on afterwards.
TEST(ProgramSetup, ACompanionStartsAfterTheBusLetGoOfItsIdleConnections)
{
    struct CountingBus : sim::SimVisa {
        using sim::SimVisa::SimVisa;
        void releaseIdleLinks() override { ++released; }
        int released = 0;
    };
    struct RecordingStarter : platform::ProcessStarter {
        explicit RecordingStarter(const CountingBus& watched) : bus(watched) {}
        bool start(const std::filesystem::path& program) override
        {
            // Notes how many releases had happened at the moment of the start, which is what
            // proves the order and not just that both took place.
            started.push_back({program, bus.released});
            return true;
        }
        const CountingBus& bus;
        std::vector<std::pair<std::filesystem::path, int>> started;  // with the releases made before
    };
    platform::ManualClock clock;
    sim::SimBench bench(clock);
    CountingBus bus(bench);
    RecordingStarter starter(bus);
    app::BusReleasingStarter companions(starter, bus);
    EXPECT_TRUE(companions.start("/opt/linkwright/Burstwise"));
    EXPECT_TRUE(companions.start("/opt/benchproof/Benchproof"));
    // The counts 1 and 2 mean one release ahead of each start. Releasing after the start would
    // give 0 and 1, and releasing just once would give 1 and 1.
    EXPECT_EQ(starter.started, (std::vector<std::pair<std::filesystem::path, int>>{{"/opt/linkwright/Burstwise", 1},
                                                                                  {"/opt/benchproof/Benchproof", 2}}));
}

}  // namespace
