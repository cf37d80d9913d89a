/*
 * Shows the start-up window on screen, runs the GPIB check on a simulated bench and puts the
 * resulting summary and status into the window, then reads them back from its labels.
 */
#include "shell/instrument_summary.h"
#include "shell/ui/startup_window.h"
#include "shell/ui/uc_status_label.h"
#include "shell/version_text.h"
#include "test_bench.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

using namespace testing_support;

TEST(StartupWindow, ShowsTheSummaryOfTheSimulatedTestSet)
{
    TestBench t;
    t.addStandardBench(4);
    shell::StartupWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), "Select Action");
    EXPECT_EQ(window.findChild<QLabel*>("lblVersion")->text(),
              QString::fromStdString("Version: " + shell::ProgramVersionText()));

    // The check runs before the summary is made, since the summary is built from the same gpib and
    // record objects.
    t.gpib.Check();
    window.statusLabel()->setCaption("Ready");
    // The caption set above appears only once a state is set.
    window.statusLabel()->setStatus(1);
    window.setSummary(QString::fromStdString(shell::InstrumentSummary(t.gpib, t.record)));

    const QString summary = window.findChild<QLabel*>("lblInstInfo")->text();
    EXPECT_TRUE(summary.startsWith("T530 Wireless Communications Test Set  -   Serial Number:  US44010123\n"))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains("Instrument has Option 002 - RF Source 2"));
    // Lines must be parted by a bare newline, with no carriage return left in the label.
    EXPECT_FALSE(summary.contains('\r'));
    EXPECT_EQ(window.statusLabel()->lblStatus()->text(), "Ready");
}

}  // namespace
