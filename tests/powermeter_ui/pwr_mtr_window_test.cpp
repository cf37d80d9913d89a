#include "certificate_pdf.h"
#include "find_action.h"
#include "first_status.h"
#include "results/file_saver.h"
#include "platform/program_end.h"
#include "powermeter/ui/frm_pwr_mtr_run.h"
#include "powermeter/ui/frm_setup.h"
#include "powermeter/ui/uc_logger.h"
#include "shell/ui/indicator_lamp.h"
#include "shell/ui/uc_status_label.h"
#include "temp_folder.h"
#include "test_bench.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

using namespace testing_support;
using powermeter::frmPwrMtrRun;
using shell::ChoiceBox;

// Answers the set-up window as soon as it is shown: Cont, or Back when asked.
struct SetupAnswerer {
    // Must exist before the click that starts a run, because that click blocks while the set-up
    // window is open. The timer is a member, so the connection, which holds this object's address,
    // ends with it.
    explicit SetupAnswerer(bool back)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, back] {
            if (auto* setup = qobject_cast<powermeter::frmSetup*>(QApplication::activeModalWidget())) {
                ++shown;
                (back ? setup->cmdBack() : setup->cmdCont())->click();
            }
        });
        // An interval of 0 fires whenever the event loop is idle, also in the nested loop of a
        // modal window. With no set-up window up, the cast gives null and nothing happens.
        timer.start(0);
    }
    QTimer timer;
    int shown = 0;
};

// The real window on the standard bench, its log and reports in a temporary program folder.
struct PwrMtrWindow : testing::Test {
    PwrMtrWindow()
    {
        t.addStandardBench(4);
        // Without options, copy takes the files of a folder but not its subfolders.
        std::filesystem::copy(runtimeDataFolder() / "Scripts", program.path() / "Scripts");
        std::filesystem::copy(runtimeDataFolder() / "Setups", program.path() / "Setups");
    }

    void open()
    {
        window = std::make_unique<frmPwrMtrRun>(powermeter::PwrMtrWindowServices{
            {t.gpib, t.record, t.prompter, t.clock, flags, log, program.path(), "en_US", [] { return std::tm{}; },
             results::RunRecordSettings{results::DataFolder(program.path()), BenchStandards(), [] { return DecemberThirteenth(9, 0, 0); }}},
            rules,
            [this] { ++resultsManagerShown; },
            {nullptr, [](const std::string&) { return std::string("Bench 4"); }, results::DataFolder(program.path()),
             certificates}});
        window->show();
        ASSERT_TRUE(window->Load()) << testing::PrintToString(t.promptTexts());
        QApplication::processEvents();
        t.prompter.forget();
        t.bench.transcript().clear();
    }

    bool lit(shell::IndicatorLamp* lamp) const { return lamp->fillColor() == shell::kIndicatorLit; }
    std::string status() const { return window->statusLabel()->lblStatus()->text().toStdString(); }
    std::filesystem::path dataFolder() const { return results::DataFolder(program.path()); }

    // The order matters: rules refers to the record and selection, log takes its folder from
    // program, and the window, declared after the objects it uses, is destroyed before them.
    TestBench t;
    TempFolder program;
    shell::RunFlags flags;
    shell::CalPanelSelection selection;
    shell::ChoiceRules rules{t.record, selection};
    powermeter::PassFailLog log{program.path() / "data"};
    std::unique_ptr<frmPwrMtrRun> window;
    int resultsManagerShown = 0;
    results::CertificatePrinting* certificates = nullptr;
};

TEST_F(PwrMtrWindow, LoadsReadyWithStopOnFailureOnAndTheLogShown)
{
    open();
    EXPECT_EQ(window->windowTitle(), "Power Meter Verify Test");
    EXPECT_TRUE(window->cmd(0)->isEnabled());
    EXPECT_FALSE(window->cmd(4)->isEnabled());
    EXPECT_TRUE(lit(window->shpStopOnFail()));
    EXPECT_TRUE(window->logger()->LogOn());
    // The menu names what a click would do, so it reads Off while the log is on.
    EXPECT_EQ(window->mnuOnOff()->text(), "&Off");
    EXPECT_EQ(window->txtLog()->toPlainText().toStdString(), "                                        Pass/Fail Log\n\n"
                                                             "Test Set                      Serial      Test       "
                                                             "Pass/Fail  Date        Time\n"
                                                             "============================  ==========  =========  "
                                                             "=========  ==========  ========\n");
    // The first activation clears "Enable Save All Results"; each later one flips it.
    EXPECT_FALSE(window->mnuSaveAll()->isChecked());
    // Stands for a second activation, which turns the cleared tick on.
    window->reinitialise();
    EXPECT_TRUE(window->mnuSaveAll()->isChecked());
    EXPECT_EQ(t.record.InstrModel[instrument::kTestSet], "T530 K3101 (GSM Mobile)");
}

TEST_F(PwrMtrWindow, RunThroughTheWindowReportsLogsAndPasses)
{
    open();
    SetupAnswerer cont(false);
    window->cmd(0)->click();
    EXPECT_EQ(cont.shown, 1);
    EXPECT_EQ(flags.PowerMeterVerifyStatus, "PASS");
    // Two measurements at each of the nine frequencies of the GSM script.
    EXPECT_EQ(window->lblMeas()->text(), "18");
    EXPECT_EQ(window->lblFail()->text(), "0");
    EXPECT_NE(window->txtResult()->toPlainText().indexOf("Summary: 18 measurements made, 0 failures."), -1);
    EXPECT_NE(window->txtLog()->toPlainText().indexOf("RF Power   Pass"), -1);
    EXPECT_TRUE(window->cmd(0)->isEnabled());
    EXPECT_FALSE(lit(window->shpStopOnFail()));  // a stopped run darkens it
    // Still empty: after a run with only the verification chosen, the window stays open for
    // another.
    EXPECT_FALSE(window->ending());
    EXPECT_TRUE(t.rejected().empty()) << testing::PrintToString(t.rejected());
}

// File > "Print Certificate..." prints the certificate of the test set's latest pass, a power
// meter verification.
TEST_F(PwrMtrWindow, PrintCertificateGivesTheLatestPass)
{
    CertificatePdf pdf(t.prompter);
    certificates = &pdf.printing;
    open();
    SetupAnswerer cont(false);
    window->cmd(0)->click();
    const std::string text = pdf.printedFrom(*window);
    EXPECT_NE(text.find("Certificate of Verification"), std::string::npos) << text;
    EXPECT_NE(text.find("Power meter verification"), std::string::npos);
    EXPECT_NE(text.find("TX power error"), std::string::npos);
}

// Pause takes hold at the next statement; Resume goes on; the counts show while held.
TEST_F(PwrMtrWindow, PauseHoldsTheRunAndResumeGoesOn)
{
    open();
    SetupAnswerer cont(false);
    int held = 0;
    bool pressed = false;
    t.clock.onPump([&] {
        // The count picks a point well inside the run, and the flag keeps later pumps from pausing
        // again while it still reads 4.
        if (!pressed && window->lblMeas()->text() == "4") {
            pressed = true;
            window->cmd(4)->click();  // Pause
            // Leaves Resume to a later pump, so one callback cannot both pause and resume.
            return;
        }
        if (window->cmd(4)->text() == "&Resume") {
            ++held;
            EXPECT_TRUE(window->cmd(5)->isEnabled());
            window->cmd(4)->click();  // Resume
        }
    });
    window->cmd(0)->click();
    // Exactly one pump saw the Resume button, so one press was enough to go on.
    EXPECT_EQ(held, 1);
    EXPECT_EQ(window->cmd(4)->text(), "&Pause");
    EXPECT_EQ(window->cmd(4)->toolTip(), "Pauses the test");
    EXPECT_NE(window->txtResult()->toPlainText().indexOf("Summary: 18 measurements made, 0 failures."), -1);
}

// Abort while held ends the looping run there, and its pass count goes with it.
TEST_F(PwrMtrWindow, AbortWhileHeldEndsTheRunAndHidesTheLoopPass)
{
    open();
    SetupAnswerer cont(false);
    window->cmd(6)->click();  // Loop Tests
    EXPECT_TRUE(window->lblLoop()->isVisibleTo(window.get()));
    bool pressed = false;
    t.clock.onPump([&] {
        if (!pressed && window->lblMeas()->text() == "4") {
            pressed = true;
            window->cmd(4)->click();  // Pause
        } else if (window->cmd(4)->text() == "&Resume" && window->cmd(5)->isEnabled()) {
            window->cmd(5)->click();  // Abort
        }
    });
    window->cmd(0)->click();
    EXPECT_TRUE(pressed);
    EXPECT_EQ(window->lblMeas()->text(), "4");
    EXPECT_FALSE(window->lblLoop()->isVisibleTo(window.get()));
    EXPECT_EQ(window->cmd(4)->text(), "&Pause");
}

// Abort, closing the window, or Quit in one of the run's waits: the run ends, nothing is freed
// under it, and the window goes.
TEST_F(PwrMtrWindow, ClosingTheWindowMidRunEndsTheRunThenTheWindow)
{
    open();
    SetupAnswerer cont(false);
    QSignalSpy finished(window.get(), &frmPwrMtrRun::finished);
    bool closed = false;
    // Runs with the test run still on the stack, so close() may only ask for the end; destroying
    // the window here would pull it from under the run.
    t.clock.onPump([&] {
        if (!closed && window->lblMeas()->text() == "4") {
            closed = true;
            window->close();
            window->cmd(0)->click();  // a second run is not started
        }
    });
    window->cmd(0)->click();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(window->ending(), frmPwrMtrRun::Ending::ShowSelector);
    // No measurement was added after the close.
    EXPECT_EQ(window->lblMeas()->text(), "4");
    // By now the click has returned and no run uses the window.
    window.reset();
}

// While the window checks and prepares the instruments, nothing that starts or sets up a run is
// offered; a close box held for a run says so on the status line.
TEST_F(PwrMtrWindow, OffersNoRunBeforeTheInstrumentsAreReadyAndSaysAHeldCloseIsComing)
{
    window = std::make_unique<frmPwrMtrRun>(powermeter::PwrMtrWindowServices{
        {t.gpib, t.record, t.prompter, t.clock, flags, log, program.path(), "en_US", [] { return std::tm{}; }},
        rules,
        [this] { ++resultsManagerShown; },
        {nullptr, {}, results::DataFolder(program.path()), nullptr}});
    window->show();
    bool offeredWhileLoading = true;
    t.clock.onPump([&] {
        offeredWhileLoading = window->cmd(0)->isEnabled() || window->cmd(1)->isEnabled() ||
                              window->cmd(6)->isEnabled() || window->cmd(7)->isEnabled();
        t.clock.onPump({});
    });
    ASSERT_TRUE(window->Load());
    EXPECT_FALSE(offeredWhileLoading);
    for (int button : {0, 1, 6, 7})
        EXPECT_TRUE(window->cmd(button)->isEnabled()) << button;

    SetupAnswerer cont(false);
    std::string status;
    t.clock.onPump([&] {
        if (status.empty() && window->lblMeas()->text() == "4") {
            window->close();
            status = window->statusLabel()->lblStatus()->text().toStdString();
        }
    });
    window->cmd(0)->click();
    EXPECT_EQ(status, "Closing: the window goes once the step under way has stopped.");
    window.reset();
}

TEST_F(PwrMtrWindow, BackInTheSetupWindowFailsThePass)
{
    open();
    const bool saveAll = window->mnuSaveAll()->isChecked();
    // As the window system tells it: the window loses the focus to its set-up window and gets it
    // back when that closes.
    QTimer back;
    int shown = 0;
    QObject::connect(&back, &QTimer::timeout, [&] {
        if (auto* setup = qobject_cast<powermeter::frmSetup*>(QApplication::activeModalWidget())) {
            ++shown;
            QEvent deactivate(QEvent::WindowDeactivate);
            QApplication::sendEvent(window.get(), &deactivate);
            setup->cmdBack()->click();
        }
    });
    back.start(0);
    window->cmd(0)->click();
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(window.get(), &activate);
    QApplication::processEvents();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(flags.PowerMeterVerifyStatus, "FAIL");
    EXPECT_NE(window->txtLog()->toPlainText().indexOf("RF Power   Fail"), -1);
    // The window coming back from its own set-up window is no new activation: Save All stays as
    // the engineer set it, and the report stays.
    EXPECT_EQ(window->mnuSaveAll()->isChecked(), saveAll);
    EXPECT_FALSE(window->txtResult()->toPlainText().isEmpty());
}

// With "Run Source Cal" ticked too, a pass hands over to the control panel; a failure goes back
// to the selector.
TEST_F(PwrMtrWindow, PassedCombinedRunHandsOverToTheControlPanel)
{
    rules.set(ChoiceBox::SrcCal, 1);
    rules.set(ChoiceBox::PwrMeterVerify, 1);
    open();
    SetupAnswerer cont(false);
    window->cmd(0)->click();
    EXPECT_EQ(window->ending(), frmPwrMtrRun::Ending::HandOverToControlPanel);

    // The fault belongs to the simulated bench, so it outlasts the new window and makes the second
    // run fail.
    t.bench.signalModel().truth().receiverFaultDb = 1.5;
    open();
    // Loading turns Stop On Failure on, so one click turns it off and the run goes through all its
    // failures.
    window->cmd(7)->click();  // Stop On Failure off
    window->cmd(0)->click();
    EXPECT_EQ(window->ending(), frmPwrMtrRun::Ending::ShowSelector);
}

constexpr const char* kUnsaved = "The report is not saved (File > Save Current Results).";

// A passing and a failing run end with their verdict in words after "Done with test.", and name
// the record they left (the file is there); a report not yet saved says how to save it, and once
// saved (by Save Current Results afterwards, or Save All) it is named. The selector is given the
// same. The next Run Test takes the last run's end away.
TEST_F(PwrMtrWindow, EndOfARunSaysItsVerdictAndWhereItsFilesWent)
{
    struct Case {
        const char* verdict;
        double receiverFaultDb;
        bool saveAll;
    };
    int reports = 0;
    for (const Case& c : {Case{"PASS", 0, false}, Case{"FAIL", 1.5, false}, Case{"PASS", 0, true}}) {
        SCOPED_TRACE(std::string(c.verdict) + (c.saveAll ? ", Save All" : ""));
        t.bench.signalModel().truth().receiverFaultDb = c.receiverFaultDb;
        flags.RunEnds.clear();
        open();
        SetupAnswerer cont(false);
        window->cmd(7)->click();  // Stop On Failure off
        if (c.saveAll)
            window->mnuSaveAll()->trigger();
        window->cmd(0)->click();
        EXPECT_EQ(window->statusLabel()->status(), 1);
        ASSERT_EQ(flags.RunEnds.size(), 1u);
        const std::optional<std::filesystem::path> record = flags.RunEnds[0].record;
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->parent_path(), dataFolder() / "Calibration records" / "US44010123");
        EXPECT_TRUE(std::filesystem::exists(*record));
        const std::string verdict = std::string("Power meter verification: ") + c.verdict + ".";
        if (!c.saveAll) {
            EXPECT_EQ(status(), "Done with test. " + verdict + " " + kUnsaved + " Record: " + record->string() + ".");
            window->mnuSaveCur()->trigger();
        }
        const std::filesystem::path report = dataFolder() / ("US44010123-00" + std::to_string(++reports) + ".txt");
        EXPECT_TRUE(std::filesystem::exists(report));
        EXPECT_EQ(status(), "Done with test. " + verdict + " Report: " + report.string() + ". Record: " +
                                record->string() + ".");
        // The long line wraps in the width of the window, rather than widening it beyond its width as
        // it opens or squeezing itself into a narrow column.
        QApplication::processEvents();
        EXPECT_LE(window->minimumSizeHint().width(), 1100);
        EXPECT_GT(window->statusLabel()->width(), window->width() / 2);
        EXPECT_EQ(flags.RunEnds,
                  (std::vector<platform::RunEnd>{{"Power meter verification", c.verdict, report, record}}));

        EXPECT_EQ(FirstStatus(t.clock, [this] { return status(); }, [this] { window->cmd(0)->click(); }),
                  "Running...");
        // That run's end is its own: one pass, its own record.
        ASSERT_EQ(flags.RunEnds.size(), 2u);
        EXPECT_EQ(flags.RunEnds[1].verdict, c.verdict);
        // The selector's line is read once the window, and the report in it, has gone.
        EXPECT_EQ(flags.RunEnds[1].note, c.saveAll ? "" : "The report was not saved.");
        EXPECT_NE(flags.RunEnds[1].record, record);
    }
}

// However the run is stopped (Abort while held, Back in the set-up window, the close box), it ends
// ABORTED, never PASS, after the state's own words; the record it left is named.
TEST_F(PwrMtrWindow, AStoppedRunNeverSaysPass)
{
    struct Case {
        const char* name;
        bool back;
        bool closeBox;
        const char* words;  // the state's own; none: the window has gone
    };
    for (const Case& c : {Case{"Abort while held", false, false, "Test stopped."},
                          Case{"Back in the set-up window", true, false, "Press Run Test to start the test..."},
                          Case{"close box", false, true, nullptr}}) {
        SCOPED_TRACE(c.name);
        flags.RunEnds.clear();
        open();
        SetupAnswerer answer(c.back);
        bool pressed = false;
        t.clock.onPump([&] {
            if (window->lblMeas()->text() != "4")
                return;
            if (!pressed) {
                pressed = true;
                c.closeBox ? static_cast<void>(window->close()) : window->cmd(4)->click();  // Pause
            } else if (window->cmd(5)->isEnabled()) {
                window->cmd(5)->click();  // Abort
            }
        });
        window->cmd(0)->click();
        t.clock.onPump({});
        EXPECT_EQ(pressed, !c.back);
        ASSERT_EQ(flags.RunEnds.size(), 1u);
        const platform::RunEnd end = flags.RunEnds[0];
        EXPECT_EQ(end.verdict, "ABORTED");
        ASSERT_TRUE(end.record.has_value());
        EXPECT_TRUE(std::filesystem::exists(*end.record));
        if (c.words == nullptr) {
            EXPECT_EQ(window->ending(), frmPwrMtrRun::Ending::ShowSelector);
            continue;
        }
        EXPECT_EQ(status(), std::string(c.words) + " Power meter verification: ABORTED. " + kUnsaved + " Record: " +
                                end.record->string() + ".");
    }
}

TEST_F(PwrMtrWindow, ShiftPressOnRunTestShowsTheCompiledScript)
{
    open();
    // Only the press is sent. Without a release the button emits no click, so no run starts and no
    // set-up window needs an answer.
    QTest::mousePress(window->cmd(0), Qt::LeftButton, Qt::ShiftModifier);
    const QStringList lines = window->txtResult()->toPlainText().split('\n');
    // 9 + 171 + 1 = 181 lines, 19 for each frequency.
    ASSERT_EQ(lines.size(), 9 + 9 * 19 + 1);  // before the loop, nine frequencies, after it
    EXPECT_EQ(lines.front(), "title = GSM transmitter power measurement accuracy");
    EXPECT_TRUE(lines.contains("sg = freq 1990.0 MHz"));
    EXPECT_TRUE(t.bench.transcript().events().empty());  // compiling sends nothing
}

TEST_F(PwrMtrWindow, LogMenuSwitchesOffAndClearsOnlyWhenConfirmed)
{
    open();
    SetupAnswerer cont(false);
    // A run first, so that there is a log file to keep or delete.
    window->cmd(0)->click();
    window->mnuOnOff()->trigger();
    EXPECT_FALSE(window->logger()->LogOn());
    EXPECT_FALSE(window->txtLog()->isVisible());
    window->mnuOnOff()->trigger();
    EXPECT_TRUE(window->logger()->LogOn());
    // Switching the log off and on again hides and shows it but leaves the file alone.
    EXPECT_TRUE(std::filesystem::exists(log.file()));
    QAction* clear = window->findChildren<QAction*>().at(0);
    for (QAction* action : window->findChildren<QAction*>()) {
        if (action->text() == "&Clear")
            clear = action;
    }
    // The answer is queued first, because trigger() asks its question before it returns.
    t.prompter.queue(platform::Answer::No);
    clear->trigger();
    EXPECT_TRUE(std::filesystem::exists(log.file()));
    t.prompter.queue(platform::Answer::Yes);
    clear->trigger();
    EXPECT_FALSE(std::filesystem::exists(log.file()));
    // Four line ends are the bare heading: the title, the empty line, the column names and the
    // rule below them.
    EXPECT_EQ(window->txtLog()->toPlainText().count('\n'), 4);
}

}  // namespace
