#include "platform/handler_gate.h"
#include "platform/manual_clock.h"
#include "platform/program_end.h"
#include "platform/scripted_prompter.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using platform::HandlerGate;
using platform::ManualClock;

// A window's handler that waits, and what the user does during its wait.
struct WaitingWindow {
    explicit WaitingWindow(ManualClock& c) : clock(c), gate(c) {}

    void waitingHandler()
    {
        ++started;
        clock.waitMs(2000);
        ++finished;
    }

    ManualClock& clock;
    HandlerGate gate;
    int started = 0;
    int finished = 0;
};

TEST(HandlerGate, HandlerStartedDuringAWaitIsDropped)
{
    ManualClock clock;
    WaitingWindow window(clock);
    bool secondRan = true;
    clock.onPump([&] { secondRan = window.gate.run([&] { window.waitingHandler(); }); });
    EXPECT_TRUE(window.gate.run([&] { window.waitingHandler(); }));
    EXPECT_FALSE(secondRan);
    EXPECT_EQ(window.started, 1);
    EXPECT_EQ(window.finished, 1);
    EXPECT_FALSE(window.gate.running());
}

TEST(HandlerGate, CloseDuringAWaitHappensWhenTheHandlerHasReturned)
{
    ManualClock clock;
    auto window = std::make_unique<WaitingWindow>(clock);
    bool closedDuringWait = false;
    bool closed = false;
    clock.onPump([&] {
        closedDuringWait = window->gate.mayClose([&] {
            closed = true;
            window.reset();  // the close frees the window, gate included
        });
    });
    window->gate.run([&] { window->waitingHandler(); });
    EXPECT_FALSE(closedDuringWait);
    EXPECT_TRUE(closed);
    EXPECT_EQ(window, nullptr);
}

// Quit pressed while another handler of the window waits is never dropped: it runs as soon as
// that handler has returned, before a close held meanwhile.
TEST(HandlerGate, AHeldActionRunsOnceTheRunningHandlerHasReturned)
{
    ManualClock clock;
    WaitingWindow window(clock);
    std::vector<std::string> order;
    clock.onPump([&] {
        window.gate.runOrHold([&] { order.push_back("quit, finished " + std::to_string(window.finished)); });
        window.gate.mayClose([&] { order.push_back("close"); });
    });
    window.gate.run([&] { window.waitingHandler(); });
    EXPECT_EQ(order, (std::vector<std::string>{"quit, finished 1", "close"}));
    clock.onPump({});
    window.gate.runOrHold([&] { order.push_back("at once"); });
    EXPECT_EQ(order.back(), "at once");
}

TEST(HandlerGate, IdleWindowMayCloseAtOnce)
{
    ManualClock clock;
    HandlerGate gate(clock);
    bool heldClose = false;
    EXPECT_TRUE(gate.mayClose([&] { heldClose = true; }));
    gate.run([] {});
    EXPECT_FALSE(heldClose);
}

// Quit in one window while a handler of another waits: both handlers stop, the program ends
// with the code of the first end, and nothing after the waits runs.
TEST(HandlerGate, ProgramEndInANestedHandlerEndsTheWaitingOneToo)
{
    ManualClock clock;
    WaitingWindow outer(clock);
    HandlerGate selector(clock);
    bool heldClose = false;
    clock.onPump([&] {
        outer.gate.mayClose([&] { heldClose = true; });
        selector.run([] { throw platform::ProgramEnd("Quit", 0); });
    });
    EXPECT_TRUE(outer.gate.run([&] { outer.waitingHandler(); }));
    EXPECT_EQ(outer.started, 1);
    EXPECT_EQ(outer.finished, 0);
    EXPECT_FALSE(heldClose);
    EXPECT_EQ(clock.endRequested(), 0);
    EXPECT_THROW(clock.waitMs(10), platform::ProgramEnd);
    // A later fatal end does not change the code of the end already under way.
    selector.run([] { throw platform::ProgramEnd("fatal"); });
    EXPECT_EQ(clock.endRequested(), 0);
}

// An exception nobody expected never reaches the window system: the gate ends the program with it,
// and its text is kept for the top level to show.
TEST(HandlerGate, UnexpectedExceptionEndsTheProgramWithItsText)
{
    ManualClock clock;
    HandlerGate gate(clock);
    bool closed = false;
    EXPECT_TRUE(gate.run([&] {
        EXPECT_FALSE(gate.mayClose([&] { closed = true; }));
        throw std::out_of_range("vector::_M_range_check");
    }));
    EXPECT_FALSE(gate.running());
    EXPECT_FALSE(closed);
    EXPECT_EQ(clock.endRequested(), platform::Clock::kUnexpectedErrorExit);
    EXPECT_EQ(clock.unexpectedError(), "vector::_M_range_check");
    EXPECT_THROW(clock.pumpEvents(), platform::ProgramEnd);  // every wait up the stack ends too

    platform::ScriptedPrompter prompter("Linkwright");
    EXPECT_EQ(platform::ReportUnexpectedError(prompter, "disk full"), 70);
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].prompt.text,
              "The program met an error it cannot recover from and will end:\r\n\r\ndisk full");
}

}  // namespace
