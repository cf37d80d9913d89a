// A day at the bench through Linkwright's real windows, as the composition root puts it together
// on the simulated bench: first as the engineer goes through it, checking what they see at each
// step; then with every control the engineer could use pressed in every state the day passes
// through, each press in a copy of the program.
#include "burstwise_day.h"
#include "linkwright_day.h"
#include "linkwright_on_bench.h"
#include "shell/ui/frm_choices.h"
#include "state_probe.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace journey;

// As many copies of the program at once as the machine has cores for, leaving the others' tests some.
int copiesAtOnce()
{
    return std::max(2, static_cast<int>(std::thread::hardware_concurrency()) / 2);
}

std::string failuresOf(const StateProbe& probe)
{
    std::string text;
    for (const std::string& failure : probe.failures())
        text += failure + "\n";
    return text;
}

TEST(LinkwrightDay, ThroughTheWindowsTheEngineerSeesEveryVerdictAndTheBenchEndsAsItBegan)
{
    LinkwrightOnBench linkwright;
    Engineer engineer(linkwright.clock, linkwright.prompter);
    engineer.wait([&] { linkwright.program().start(); });
    ASSERT_TRUE(linkwright.selector().isVisible()) << testing::PrintToString(linkwright.prompter.shown().size());
    const std::string atStart = TheBenchAsItIs(linkwright);
    ScriptTheDay(engineer, linkwright);
    EXPECT_TRUE(engineer.work()) << "stopped at \"" << engineer.currentStep() << "\"";
    EXPECT_TRUE(engineer.failures().empty()) << testing::PrintToString(engineer.failures());
    EXPECT_EQ(linkwright.clock.endRequested(), 0);
    // Quit, the day's last step, had nothing left to put back.
    EXPECT_TRUE(linkwright.bench().transcript().events().empty()) << linkwright.bench().transcript().dump();
    EXPECT_EQ(TheBenchAsItIs(linkwright), atStart);
    EXPECT_TRUE(linkwright.sentWhileRestarting().empty()) << testing::PrintToString(linkwright.sentWhileRestarting());
    EXPECT_TRUE(linkwright.bench().rejectedCommands().empty()) << testing::PrintToString(linkwright.bench().rejectedCommands());
}

TEST(LinkwrightDay, EveryControlInEveryStateIsSafeToPress)
{
    LinkwrightOnBench linkwright;
    Engineer engineer(linkwright.clock, linkwright.prompter);
    StateProbe probe({linkwright.clock, linkwright.prompter, engineer,
                      [&linkwright]() -> const std::vector<std::string>& { return linkwright.sentWhileRestarting(); },
                      [&linkwright] { linkwright.program().controller().Quit(); }, EndsLinkwright,
                      DeliveredProgram::UserFolder()},
                     copiesAtOnce());
    engineer.observer = [&probe](Yield yield, const platform::Prompt* prompt) { probe.at(yield, prompt); };
    engineer.wait([&] { linkwright.program().start(); });
    ScriptTheDay(engineer, linkwright);
    engineer.work();
    probe.finish();
    std::cout << "probed " << probe.presses() << " presses in " << probe.states() << " states\n";
    EXPECT_TRUE(engineer.failures().empty()) << testing::PrintToString(engineer.failures());
    EXPECT_TRUE(probe.failures().empty()) << probe.failures().size() << " presses went wrong:\n" << failuresOf(probe);
}

TEST(BurstwiseVerification, EveryControlInEveryStateIsSafeToPress)
{
    BurstwiseOnBench burstwise;
    Engineer engineer(burstwise.clock, burstwise.prompter);
    StateProbe probe({burstwise.clock, burstwise.prompter, engineer,
                      [&burstwise]() -> const std::vector<std::string>& { return burstwise.sentWhileRestarting(); },
                      [&burstwise] { burstwise.clock.requestEnd(0); }, EndsBurstwise, DeliveredProgram::UserFolder()},
                     copiesAtOnce());
    engineer.observer = [&](Yield yield, const platform::Prompt* prompt) {
        burstwise.watchTheBench();
        probe.at(yield, prompt);
    };
    ScriptTheVerification(engineer, burstwise);
    EXPECT_EQ(burstwise.run(engineer), 0);
    probe.finish();
    std::cout << "probed " << probe.presses() << " presses in " << probe.states() << " states\n";
    EXPECT_TRUE(engineer.scriptDone()) << "stopped at \"" << engineer.currentStep() << "\"";
    EXPECT_TRUE(engineer.failures().empty()) << testing::PrintToString(engineer.failures());
    EXPECT_TRUE(probe.failures().empty()) << probe.failures().size() << " presses went wrong:\n" << failuresOf(probe);
}

}  // namespace
