// The program's display of long waits: purpose, bar and time left, shown over the window without
// taking its input, and gone when the wait ends.
#include "platform/manual_clock.h"
#include "platform/program_end.h"
#include "platform/ui/wait_indicator.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QProgressBar>

#include <gtest/gtest.h>

namespace {

TEST(WaitIndicator, ShowsWhatIsAwaitedAndTheTimeLeft)
{
    EXPECT_EQ(platform::WaitIndicator::LeftText(192000), "3:12 left");
    EXPECT_EQ(platform::WaitIndicator::LeftText(500), "0:01 left");
    EXPECT_EQ(platform::WaitIndicator::LeftText(0), "0:00 left");

    platform::ManualClock clock;
    platform::WaitIndicator indicator;
    clock.showWaitsOn(&indicator);
    bool seen = false;
    clock.onPump([&] {
        seen = indicator.isVisible() && indicator.lblPurpose()->text() == "The test set is restarting" &&
               indicator.lblLeft()->text() == "3:20 left" && indicator.prgWait()->maximum() == 200000;
    });
    clock.waitFor(200000, "The test set is restarting");
    EXPECT_TRUE(seen);
    EXPECT_FALSE(indicator.isVisible());
    EXPECT_TRUE(indicator.testAttribute(Qt::WA_ShowWithoutActivating));

    // Quit in the middle: the program ends and the indicator goes.
    clock.onPump([&] { clock.requestEnd(0); });
    EXPECT_THROW(clock.waitFor(200000, "The test set is restarting"), platform::ProgramEnd);
    EXPECT_FALSE(indicator.isVisible());
}

// It shows over the active window; with none (between windows), amid the screen, not in its corner.
TEST(WaitIndicator, ShowsOverTheActiveWindowOrAmidTheScreen)
{
    platform::ManualClock clock;
    platform::WaitIndicator indicator;
    clock.showWaitsOn(&indicator);
    QPoint centre;
    clock.onPump([&] { centre = indicator.geometry().center(); });
    for (const bool windowActive : {false, true}) {
        SCOPED_TRACE(windowActive ? "over a window" : "no window");
        QWidget window;
        window.setGeometry(40, 60, 900, 700);
        if (windowActive) {
            window.show();
            QApplication::setActiveWindow(&window);
        }
        clock.waitFor(200000, "The test set is restarting");
        const QPoint expected =
            windowActive ? window.geometry().center() : indicator.screen()->availableGeometry().center();
        EXPECT_LE((centre - expected).manhattanLength(), 8);  // centres of even sizes round
    }
}

// The indicator goes with its wait, never on its own: closing it would hide the countdown while the
// wait goes on. It has no close button, and a close asked of it is refused while it shows.
TEST(WaitIndicator, CannotBeClosedOnItsOwn)
{
    platform::ManualClock clock;
    platform::WaitIndicator indicator;
    clock.showWaitsOn(&indicator);
    EXPECT_FALSE(indicator.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    bool stillShown = false;
    clock.onPump([&] {
        indicator.close();
        stillShown = indicator.isVisible();
    });
    clock.waitFor(200000, "The test set is restarting");
    EXPECT_TRUE(stillShown);
    EXPECT_FALSE(indicator.isVisible());
}

}  // namespace
