/*
 * Checks the window that lists VISA calls. The first test puts a tracing layer over the simulated
 * VISA and watches lines arrive as calls are made; the second opens the window from the selector's
 * menu with no trace behind it.
 */
#include "platform/scripted_prompter.h"
#include "shell/ui/frm_choices.h"
#include "shell/ui/frm_io_trace.h"
#include "temp_folder.h"
#include "test_bench.h"
#include "visa/tracing_visa.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

using namespace testing_support;

TEST(IoTraceWindow, ShowsTheLatestCallsThenEachNewOneAsItHappens)
{
    TestBench t;
    t.addStandardBench(4);
    TempFolder folder;
    visa::IoTrace trace(folder.path() / "data" / "visa-trace.txt");
    visa::TracingVisa visa(std::make_unique<sim::SimVisa>(t.bench), trace);
    visa::ViSession rm = visa::VI_NULL;
    visa.openDefaultRM(&rm);

    auto window = std::make_unique<shell::frmIoTrace>(&trace);
    window->show();
    // The call made before the window existed is already listed, so the window loads the recent
    // lines when it is built.
    EXPECT_EQ(window->lines()->blockCount(), 1);
    EXPECT_TRUE(window->lines()->toPlainText().contains("viOpenDefaultRM"));
    EXPECT_TRUE(window->status()->text().contains("visa-trace.txt"));
    visa::ViSession vi = visa::VI_NULL;
    visa.open(rm, kTestSetAddress, visa::VI_NO_LOCK, visa::VI_TMO_IMMEDIATE, &vi);
    EXPECT_EQ(window->lines()->blockCount(), 2);
    EXPECT_TRUE(window->lines()->toPlainText().contains(QString::fromStdString(kTestSetAddress)));

    // Closed and gone, the window hears nothing more; the trace goes on.
    window.reset();
    visa.close(rm);
    // Three calls in all: opening the resource manager, opening the test set, and the close made
    // after the window was destroyed.
    EXPECT_EQ(trace.recentLines().size(), 3u);
}

TEST(IoTraceWindow, TheSelectorsMenuOpensItAndSaysHowToTurnTheTraceOn)
{
    platform::ManualClock clock;
    shell::frmChoices selector(LINKWRIGHT_PROGRAM_DIR, std::filesystem::path(LINKWRIGHT_PROGRAM_DIR) / "data", clock);
    selector.findChild<QAction*>("mnuIoTrace")->trigger();
    auto* window = selector.findChild<shell::frmIoTrace*>();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->status()->text().contains("set Trace = yes in the [VISA] section of Linkwright.ini"));
    selector.findChild<QAction*>("mnuIoTrace")->trigger();
    // Triggering the menu again brings back the existing window; a second child here would mean
    // windows pile up.
    EXPECT_EQ(selector.findChildren<shell::frmIoTrace*>().size(), 1);
}

}  // namespace
