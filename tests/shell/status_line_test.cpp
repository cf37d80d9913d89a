/*
 * Checks which text and colour a status line shows for a numeric state, and how a caption and a
 * run's result are worked into that text. A table drives one parameterised test over states 0 to
 * 7. The plain tests then go through sequences of calls, because the text shown depends on earlier
 * setCaption, setStatus and setRunEnd calls as well as on the latest one.
 */
#include "shell/status_states.h"

#include <gtest/gtest.h>

namespace {

using shell::StatusLine;

struct StateCase {
    long state;
    const char* text;
    shell::Rgb colour;
};

class StatusStates : public testing::TestWithParam<StateCase> {};

TEST_P(StatusStates, ShowTheirTextInTheirColour)
{
    StatusLine line;
    // The caption goes in before the state because states 1 and 5 show it as their text; the other
    // rows prove that it does not leak into theirs.
    line.setCaption("Registering");
    line.setStatus(GetParam().state);
    EXPECT_EQ(line.text(), GetParam().text);
    EXPECT_EQ(line.colour(), GetParam().colour);
    EXPECT_EQ(line.status(), GetParam().state);
}

// States 1 and 5 both show the caption and differ in colour, red against black. State 7 has the
// fixed word "Register", which is easily mistaken for the caption "Registering".
INSTANTIATE_TEST_SUITE_P(
    AllEight, StatusStates,
    testing::Values(StateCase{0, "Test aborted.", StatusLine::kRed}, StateCase{1, "Registering", StatusLine::kRed},
                    StateCase{2, "Press Run Test to start the test...", shell::rgb(0, 160, 0)},
                    StateCase{3, "Paused. Press Resume to continue...", StatusLine::kRed},
                    StateCase{4, "Running...", shell::rgb(0, 0, 255)}, StateCase{5, "Registering", StatusLine::kBlack},
                    StateCase{6, "Test stopped.", StatusLine::kRed}, StateCase{7, "Register", StatusLine::kRed}));

TEST(StatusLine, CaptionAloneChangesNothingShown)
{
    StatusLine line;
    line.setStatus(6);
    // State 6 has words of its own, so the new caption is stored unseen until state 5 asks for it.
    line.setCaption("Ready");
    EXPECT_EQ(line.text(), "Test stopped.");
    line.setStatus(5);
    EXPECT_EQ(line.text(), "Ready");
}

TEST(StatusLine, UnknownStateIsKeptButShowsNothingNew)
{
    StatusLine line;
    line.setStatus(4);
    line.setStatus(4);
    EXPECT_EQ(line.text(), "Running...");
    line.setStatus(42);
    EXPECT_EQ(line.status(), 42);
    EXPECT_EQ(line.text(), "Running...");
    EXPECT_EQ(line.colour(), StatusLine::kBlue);
}

// How the last run ended follows the state's words, whatever the state, until it is taken away;
// a caption that does not end its sentence gets its full stop first.
TEST(StatusLine, RunEndFollowsTheStatesTextUntilTakenAway)
{
    StatusLine line;
    // No state has been set yet, so the run's end stands alone, without a separating space in
    // front.
    line.setRunEnd("Verification: PASS.");
    EXPECT_EQ(line.text(), "Verification: PASS.");
    line.setStatus(6);
    EXPECT_EQ(line.text(), "Test stopped. Verification: PASS.");
    EXPECT_EQ(line.colour(), StatusLine::kRed);
    line.setCaption("Done with test. Active test application: GSM Mobile Test");
    line.setStatus(1);
    EXPECT_EQ(line.text(), "Done with test. Active test application: GSM Mobile Test. Verification: PASS.");
    // State 2's text already ends in dots, so no further full stop is put before the run's end.
    line.setStatus(2);
    EXPECT_EQ(line.text(), "Press Run Test to start the test... Verification: PASS.");
    line.setRunEnd("");
    EXPECT_EQ(line.text(), "Press Run Test to start the test...");
    EXPECT_EQ(line.status(), 2);
}

}  // namespace
