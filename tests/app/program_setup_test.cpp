#include "instrument/gpib.h"
#include "platform/manual_clock.h"
#include "platform/program_end.h"
#include "platform/scripted_prompter.h"
#include "app/program_setup.h"
#include "sim/sim_visa.h"
#include "temp_folder.h"
#include "visa/system_visa.h"

#include <gtest/gtest.h>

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
    ASSERT_EQ(prompter.shown().size(), 1u);
    const std::string& text = prompter.shown()[0].prompt.text;
    EXPECT_NE(text.find((folder.path() / "SimBench.ini").string() + ", line 2"), std::string::npos) << text;
}

TEST(ProgramSetup, SimulatedBackendFromTheDeliveredSettings)
{
    platform::ScriptedPrompter prompter;
    platform::ManualClock clock;
    const auto visa = app::OpenConfiguredVisa(app::LoadSettings(LINKWRIGHT_RUNTIME_DATA_DIR, prompter), prompter, clock);
    EXPECT_NE(dynamic_cast<sim::SimVisa*>(visa.get()), nullptr);
    EXPECT_TRUE(prompter.shown().empty());
}

TEST(ProgramSetup, SystemBackendWhenTheSettingsSaySo)
{
    TempFolder folder;
    folder.write("Linkwright.ini", "[VISA]\nBackend = system\nLibrary = libvisa.so\n");
    platform::ScriptedPrompter prompter;
    platform::ManualClock clock;
    const auto visa = app::OpenConfiguredVisa(app::LoadSettings(folder.path(), prompter), prompter, clock);
    EXPECT_NE(dynamic_cast<visa::SystemVisa*>(visa.get()), nullptr);
}

TEST(ProgramSetup, SystemLibraryThatDoesNotExistEndsAtTheFirstCheck)
{
    TempFolder folder;
    folder.write("Linkwright.ini", "[VISA]\nBackend = system\nLibrary = /nonexistent/libvisa.so\n");
    platform::ScriptedPrompter prompter;
    platform::ManualClock clock;
    const auto visa = app::OpenConfiguredVisa(app::LoadSettings(folder.path(), prompter), prompter, clock);
    instrument::InstrumentRecord record;
    instrument::clsGPIB gpib(*visa, prompter, record, std::filesystem::path(LINKWRIGHT_RUNTIME_DATA_DIR) / "InstrInfo.txt");
    EXPECT_THROW(gpib.Check(), platform::ProgramEnd);
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].prompt.title, "Notification");
    EXPECT_EQ(prompter.shown()[0].prompt.text,
              "No software for GPIB seems to be installed. Specifically, the correct Visa32.dll is not "
              "installed. Program will end.");
}

}  // namespace

namespace {

TEST(ProgramSetup, TheTraceSettingRecordsEveryCallInTheDataFolder)
{
    TempFolder folder;
    folder.write("SimBench.ini", "[GPIB0::14::INSTR]\nType = Generic\nIdentity = Vantor Instruments,T5300A,1,1\n");
    folder.write("Linkwright.ini", "[VISA]\nBackend = simulated\nBench = SimBench.ini\nTrace = yes\n");
    platform::ScriptedPrompter prompter;
    platform::ManualClock clock;
    const platform::AppSettings settings = app::LoadSettings(folder.path(), prompter);
    const auto trace = app::OpenConfiguredTrace(settings, folder.path());
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(trace->file(), folder.path() / "data" / "visa-trace.txt");
    const auto visa = app::OpenConfiguredVisa(settings, prompter, clock, trace.get());
    visa::ViSession rm = visa::VI_NULL;
    visa->openDefaultRM(&rm);
    visa->close(rm);
    EXPECT_EQ(trace->recentLines().size(), 2u);

    folder.write("Linkwright.ini", "[VISA]\nBackend = simulated\nBench = SimBench.ini\nTrace = no\n");
    EXPECT_EQ(app::OpenConfiguredTrace(app::LoadSettings(folder.path(), prompter), folder.path()), nullptr);
}

}  // namespace
