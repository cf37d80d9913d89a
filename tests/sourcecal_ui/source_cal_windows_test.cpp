#include "case_name.h"
#include "certificate_pdf.h"
#include "results/record_csv.h"
#include "sourcecal/calibration_certificate.h"
#include "command_output.h"
#include "platform/atomic_file.h"
#include "platform/password_hash.h"
#include "platform/text_file.h"
#include "results/run_record.h"
#include "shell/choice_rules.h"
#include "sourcecal/rfio_self_test.h"
#include "sourcecal/ui/error_chart.h"
#include "sourcecal/ui/frm_cal_setup.h"
#include "sourcecal/ui/frm_control_panel.h"
#include "sourcecal/ui/frm_history.h"
#include "sourcecal/ui/frm_login.h"
#include "temp_folder.h"
#include "test_bench.h"

#include <QApplication>
#include <QChart>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QPrinter>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace testing_support;
using instrument::kTestSet;

// Answers every start request with false, so the panel can be given a starter without a test ever
// launching another process.
struct NoBenchproof : platform::ProcessStarter {
    bool start(const std::filesystem::path&) override { return false; }
};

// Confirms every cabling window as soon as it is shown, counting them.
struct CablingConfirmer {
    // The timer's callback captures this, so a confirmer has to stay where it was constructed; as
    // a plain member of the fixture it does. The connection ends with the timer, which is a member
    // too.
    CablingConfirmer()
    {
        // A modal cabling window holds up the code that opened it, so the test body cannot press
        // OK itself. The timer still fires inside the event loop of the modal window, and the cast
        // leaves other modal windows alone.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* setup = qobject_cast<sourcecal::frmCalSetup*>(QApplication::activeModalWidget())) {
                ++shown;
                setup->cmdOK()->click();
            }
        });
        // An interval of zero makes the timer fire whenever the event loop has nothing else
        // pending, so no real time is spent waiting for a cabling window.
        timer.start(0);
    }
    QTimer timer;
    int shown = 0;
};

// The real control panel on the standard bench, with its records and backups in a temporary
// data folder; message boxes are answered by script, cabling windows confirmed.
struct PanelWindow : testing::Test {
    // The instruments are added before Check() runs, and the transcript and prompts are emptied
    // last, so that a test sees only the bus traffic and messages it causes itself.
    PanelWindow()
    {
        t.addStandardBench(4);
        t.gpib.Check();
        t.bench.transcript().clear();
        t.prompter.forget();
    }

    // Builds a fresh set of services at each call, around the same bench, flags, selection and
    // rules. What a test sets on those members before open() is therefore what the new panel works
    // with.
    sourcecal::ControlPanelServices services()
    {
        // A constant, zeroed calendar time in place of the real one, so that nothing taken from it
        // differs between two executions of the tests.
        const auto now = [] { return std::tm{}; };
        sourcecal::SourceCalServices runs{t.gpib, t.prompter, t.clock, flags, ".", nullptr, nullptr,
                                          sourcecal::CalBackupSettings{data.path(), "US44010123", now},
                                          sourcecal::CalRecordSettings{data.path(), t.record.InstrSerial[kTestSet],
                                                                       t.record.InstrIdentity[kTestSet],
                                                                       kPowerMeterIdentity, now, BenchStandards()}};
        return {runs, t.record, rules, selection, starter, platform::CompanionSettings{},
                programFolderWithCalFreqs(program.path()), program.path(), now};
    }

    // May be called again in the same test, which is how a test gets a new panel after a run has
    // closed the last one. The new window is constructed before the assignment destroys the old
    // one, and settings made on the old window have to be made again.
    void open()
    {
        window = std::make_unique<sourcecal::frmControlPanel>(services(), runtimeDataFolder());
        window->show();
        QApplication::processEvents();
    }

    bool correctionOn(int source)
    {
        return t.ask(kTestSetAddress, "pl13:stat:rfs" + std::to_string(source) + ":lev:sysl:cal?") == "1";
    }
    std::string resultsCaption() const { return window->resultsDialog()->windowTitle().toStdString(); }
    std::string status() const { return window->txtStatus()->toPlainText().toStdString(); }

    TestBench t;
    TempFolder program;
    TempFolder data;
    shell::RunFlags flags;
    shell::CalPanelSelection selection;
    // Built from t.record and selection, so it has to stay declared below both: members are
    // initialised in the order of their declaration.
    shell::ChoiceRules rules{t.record, selection};
    NoBenchproof starter;
    CablingConfirmer cabling;
    // Declared last so that it is destroyed first, while the bench, flags, rules and starter that
    // its services were built from still exist.
    std::unique_ptr<sourcecal::frmControlPanel> window;
};

// One row of the table of stops: which button starts the run, what interrupts it and how the
// program should stand afterwards. The action is a plain function pointer that is given the
// fixture, so it can reach the window and the bench but keeps no state of its own.
struct StopCase {
    const char* name;
    bool verification;  // the Verification button, else Calibrate
    // Acts once, in the first pump it finds its moment in; true when it acted.
    bool (*act)(PanelWindow&);
    // Whether the clock should hold a request to end the program once the run is over.
    bool programEnds;
};

// PanelWindow is already a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class StopDuringWait : public PanelWindow, public testing::WithParamInterface<StopCase> {};

// Whatever stops a run in one of its waits, the handler returns, the windows stay usable, no
// second run starts, and the test set is left with its level correction on. The panel that comes
// back says how the run ended, its long lines (a record's path) wrapped in the panel's own size.
TEST_P(StopDuringWait, EndsTheRunCleanlyWithTheCorrectionOn)
{
    const StopCase c = GetParam();
    open();
    const int width = window->width();
    const QSize buttonSize = window->cmdCal()->size();
    bool acted = false;
    int pressedAgain = 0;
    t.clock.onPump([&] {
        if (!acted && c.act(*this)) {
            acted = true;
            // A button pressed again in the middle of a run starts nothing.
            window->cmdCal()->click();
            window->cmdVerify()->click();
            ++pressedAgain;
        }
    });
    (c.verification ? window->cmdVerify() : window->cmdCal())->click();
    QApplication::processEvents();

    ASSERT_TRUE(acted);
    EXPECT_EQ(pressedAgain, 1);
    EXPECT_EQ(cabling.shown, 1);
    EXPECT_EQ(t.clock.endRequested().has_value(), c.programEnds);
    EXPECT_TRUE(correctionOn(1));
    EXPECT_TRUE(correctionOn(2));
    EXPECT_TRUE(t.rejected().empty()) << testing::PrintToString(t.rejected());
    if (!c.programEnds && window->isVisible()) {
        EXPECT_EQ(status().rfind("Calibration of RF Source 1, RF IN/OUT: ABORTED. ", 0), 0u) << status();
        EXPECT_NE(status().find("Record: " + data.path().string()), std::string::npos) << status();
        EXPECT_EQ(window->width(), width);
        EXPECT_EQ(window->cmdCal()->size(), buttonSize);
    }
    window.reset();
}

// Waits for the acquisition caption and for at least five recorded waits, so that Abort comes with
// the run under way and not at its first wait.
bool abortWhileAcquiring(PanelWindow& p)
{
    if (p.resultsCaption() != "Acquiring Cal Factors at 0 and 10 dB attenuation" || p.t.clock.waits().size() < 5)
        return false;
    p.window->resultsDialog()->cmdAbort()->click();
    return true;
}

// Closes the results window itself instead of pressing its Abort button; the run has to end just
// as cleanly that way.
bool closeResultsWhileChecking(PanelWindow& p)
{
    if (p.resultsCaption() != "Checking the Cal Factors with the power meter")
        return false;
    p.window->resultsDialog()->close();
    return true;
}

// The caption alone would match any wait of the check, so the latest recorded wait must also be
// 500. The caption is tested first, which leaves back() unread until the run has reached this
// stage.
bool quitInSettlingPause(PanelWindow& p)
{
    if (p.resultsCaption() != "Checking the Cal Factors with the power meter" || p.t.clock.waits().back() != 500)
        return false;
    p.t.clock.requestEnd(0);
    return true;
}

// The status text shows that the store has begun, and the bus transcript then narrows the moment
// down to the polling. Until both match it returns false and is tried again at the next pump.
bool quitInStoreWait(PanelWindow& p)
{
    if (p.status() != "Storing calibration files... Do not interrupt power.")
        return false;
    // Between two polls of the store: the last query the test set got asked whether it is done.
    const auto& events = p.t.bench.transcript().events();
    // Searches backwards and skips the error queries and clears that surround other commands. If
    // the latest writes are "syst:sync?\n" and then "syst:err?\n", the result is the sync query.
    // The newline is part of the recorded text, so the comparisons need it.
    const auto lastQuery = std::find_if(events.rbegin(), events.rend(), [](const sim::BusEvent& e) {
        return e.kind == sim::BusEvent::Kind::Write && e.text != "syst:err?\n" && e.text != "*cls\n";
    });
    // The end of the search has to be tested before the event is read, since the transcript may
    // hold no matching write.
    if (lastQuery == events.rend() || lastQuery->text != "syst:sync?\n")
        return false;
    p.t.clock.requestEnd(0);
    return true;
}

// The caption is of no use here, so a visible verify dialog marks the run, with three recorded
// waits to be sure it has got going.
bool closePanelWhileVerifying(PanelWindow& p)
{
    if (p.window->verifyDialog()->isHidden() || p.t.clock.waits().size() < 3)
        return false;
    p.window->close();
    return true;
}

// The second column picks the button and the last one the expected end request. Only the two cases
// that call requestEnd expect one; closing the panel stops the run without asking the clock to end
// the program. CaseName turns the first column into the end of the test's name.
INSTANTIATE_TEST_SUITE_P(
    Stops, StopDuringWait,
    testing::Values(StopCase{"AbortWhileAcquiring", false, abortWhileAcquiring, false},
                    StopCase{"CloseResultsWhileChecking", false, closeResultsWhileChecking, false},
                    StopCase{"QuitInSettlingPause", false, quitInSettlingPause, true},
                    StopCase{"QuitInStoreWait", false, quitInStoreWait, true},
                    StopCase{"ClosePanelWhileVerifying", true, closePanelWhileVerifying, false}),
    testing_support::CaseName());

// A power meter that stops answering in the middle of a calibration: Abort brings the panel back at
// once (the screen never goes blank while the run gets to its end), and its Quit, pressed while
// the run still waits, is not dropped: it is carried out as soon as the run has returned.
TEST_F(PanelWindow, AbortKeepsAWindowAndQuitDuringTheRunIsCarriedOut)
{
    t.bench.setFault(kPowerMeterAddress, {.kind = sim::FaultKind::NoReply, .header = "fetc?", .nth = 3, .times = 0});
    open();
    QSignalSpy closed(window.get(), &sourcecal::frmControlPanel::panelClosed);
    bool panelShownAfterAbort = false;
    std::int64_t quitAtMs = -1;
    t.prompter.onPrompt([&](const platform::Prompt& prompt) {
        if (quitAtMs >= 0 || prompt.text.find("reading with the power meter") == std::string::npos)
            return;
        window->resultsDialog()->cmdAbort()->click();
        // The panel is back, saying the run is stopping, and offers no new run meanwhile.
        panelShownAfterAbort = window->isVisible() && window->resultsDialog()->isHidden() &&
                               !window->cmdCal()->isEnabled() && !window->cmdVerify()->isEnabled() &&
                               status() == "Stopping: the run ends after the step it is in.";
        quitAtMs = t.clock.nowMs();
        window->cmdQuit()->click();
    });
    window->cmdCal()->click();
    QApplication::processEvents();
    EXPECT_TRUE(panelShownAfterAbort);
    ASSERT_GE(quitAtMs, 0);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(window->isHidden());
    EXPECT_LT(t.clock.nowMs() - quitAtMs, 10000);
    EXPECT_TRUE(correctionOn(1));
    EXPECT_TRUE(correctionOn(2));
    EXPECT_TRUE(t.rejected().empty()) << testing::PrintToString(t.rejected());
    window.reset();
}

TEST_F(PanelWindow, QuitDuringTheSelfTestEndsTheProgramFromItsWait)
{
    // Selects the self test for the Verification button. The caption awaited below and the "*tst?"
    // found among the writes show that it is the self test that really ran.
    rules.set(shell::ChoiceBox::SelfDiag, 1);
    flags.PowerMeterVerifyStatus = "PASS";
    open();
    // Asks for the end once the self test has its window up and the clock has passed 1000 ms. The
    // condition stays true at later pumps, so the request may be repeated; the test looks only at
    // whether there is one.
    t.clock.onPump([this] {
        if (window->resultsDialog()->windowTitle() == "RFIO Self Test" && t.clock.nowMs() > 1000)
            t.clock.requestEnd(0);
    });
    window->cmdVerify()->click();
    EXPECT_TRUE(t.clock.endRequested().has_value());
    EXPECT_NE(std::find(t.writes(kTestSetAddress).begin(), t.writes(kTestSetAddress).end(), "*tst?"),
              t.writes(kTestSetAddress).end());
    EXPECT_TRUE(correctionOn(1));
    window.reset();
}

// A whole calibration through the windows leaves its record, which the History window shows.
TEST_F(PanelWindow, CalibrationThroughTheWindowsLeavesARecordTheHistoryShows)
{
    open();
    QSignalSpy closed(window.get(), &sourcecal::frmControlPanel::panelClosed);
    window->cmdCal()->click();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_GT(window->resultsDialog()->chart()->points(), 0);
    // The run's end under its table, wrapped and selectable, as it was when the store was asked.
    const QLabel* end = window->resultsDialog()->lblRunEnd();
    EXPECT_EQ(end->text().toStdString().rfind("Calibration of RF Source 1, RF IN/OUT: PASS.", 0), 0u);
    EXPECT_TRUE(end->wordWrap());
    EXPECT_TRUE(end->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(t.rejected().empty()) << testing::PrintToString(t.rejected());

    window->cmdHistory()->click();
    sourcecal::frmHistory* history = window->historyWindow();
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->isVisible());
    // One run and the two limit lines.
    EXPECT_EQ(history->chart()->series().size(), 3);
    EXPECT_TRUE(history->problems()->text().isEmpty()) << history->problems()->text().toStdString();
    window.reset();
}

// "Print Certificate..." prints the latest recorded run of the test set: here the calibration
// just made, then the verification after it.
TEST_F(PanelWindow, PrintCertificateGivesTheLatestRecordedRun)
{
    // The panel is given the address of pdf.printing, so this object has to outlive the window;
    // the reset at the end of the test sees to that.
    CertificatePdf pdf(t.prompter);
    open();
    // The button stays hidden until the panel has been given something to print with.
    EXPECT_FALSE(window->cmdCertificate()->isVisible());
    window->setCertificatePrinting(&pdf.printing);
    window->cmdCertificate()->click();
    EXPECT_EQ(t.prompter.lastText(), "No calibration or verification of test set US44010123 has been recorded yet.");
    EXPECT_EQ(pdf.printed, 0);
    window->cmdCal()->click();
    // The calibration closed the panel, so a new one is opened. It starts without certificate
    // printing, which must be set again before the button is of use.
    open();
    window->setCertificatePrinting(&pdf.printing);
    window->cmdCertificate()->click();
    EXPECT_NE(pdf.text().find("Certificate of Calibration"), std::string::npos) << pdf.text();
    window->cmdVerify()->click();
    open();
    window->setCertificatePrinting(&pdf.printing);
    window->cmdCertificate()->click();
    EXPECT_NE(pdf.text().find("Certificate of Verification"), std::string::npos);
    EXPECT_NE(pdf.text().find("A. Engineer"), std::string::npos);
    // Three presses but two printers made: the first press found no record and ended in the
    // message alone.
    EXPECT_EQ(pdf.printed, 2);
    window.reset();
}

// The check's tighter limit does not shrink the scale under the passes' points already shown.
TEST(ErrorChart, KeepsEveryPointInSightWhenTheLimitTightens)
{
    sourcecal::ErrorChart chart;
    // The expected scales in this test are one and a half times the limit passed in: 2.0 gives 3.0
    // and 0.5 gives 0.75. On a scale of 0.75 this point at -1.5 would be out of sight.
    chart.add(sourcecal::PlotSeries::FirstPass, 1000, -1.5, 2.0);
    EXPECT_DOUBLE_EQ(chart.scale(), 3.0);
    chart.add(sourcecal::PlotSeries::Verification, 425, 0.1, 0.5);
    EXPECT_DOUBLE_EQ(chart.scale(), 3.0);  // 1.8 would do, rounded up to ticks of 1 dB
    // Clearing drops the earlier point and its hold on the scale, so the same verification point
    // now gets the narrow scale and is the only one counted.
    chart.clear();
    chart.add(sourcecal::PlotSeries::Verification, 425, 0.1, 0.5);
    EXPECT_DOUBLE_EQ(chart.scale(), 0.75);
    EXPECT_EQ(chart.points(), 1);
}

// Each cabling window shows its own picture; OK confirms, Cancel asks to end the sequence.
TEST(CablingWindow, ShowsItsPictureAndSetsTheFlagsOfItsButtons)
{
    for (const sourcecal::SetupWindow which : {sourcecal::SetupWindow::RfInOut, sourcecal::SetupWindow::RfOutOnly}) {
        shell::RunFlags flags;
        sourcecal::frmCalSetup ok(which, flags, runtimeDataFolder());
        EXPECT_FALSE(ok.findChild<QLabel*>("img1")->pixmap().isNull());
        ok.cmdOK()->click();
        EXPECT_TRUE(flags.SetupConfirmed);
        EXPECT_FALSE(flags.AbortRequested);
        // Uses the flags as the first window left them, with SetupConfirmed true. Cancel therefore
        // has to take the confirmation back as well as ask for the abort.
        sourcecal::frmCalSetup cancel(which, flags, runtimeDataFolder());
        cancel.cmdCancel()->click();
        EXPECT_FALSE(flags.SetupConfirmed);
        EXPECT_TRUE(flags.AbortRequested);
    }
}

// Every kind of verification run recorded for the test set is listed, newest first; the selected
// one exports as the CSV its record makes, only where the engineer chose.
TEST(HistoryWindow, ListsEveryVerificationRunAndExportsTheSelectedAsCsv)
{
    TempFolder data;
    const results::RunKind kinds[] = {results::RunKind::SourceVerification, results::RunKind::PowerMeterVerification,
                                      results::RunKind::Option003, results::RunKind::Burstwise};
    for (int i = 0; i < 4; ++i) {
        results::RunRecord record;
        record.kind = kinds[i];
        // The index becomes the last digit of the day, so the four runs date from the 10th to the
        // 13th in the order of kinds, and the newest is the last one written.
        record.started = "2026-12-1" + std::to_string(i) + "T09:00:00";
        record.instruments.testSetSerial = "US44010123";
        // The comma in the point's name is deliberate: it makes the exported CSV depend on proper
        // quoting.
        record.points = {results::RunPoint{"Block", "Point, " + std::to_string(i), 900.0, -10.0, -10.1, -0.1, -1.0,
                                           1.0, "dBm", "PASS", true, {-10.1}}};
        record.verdict = i == 2 ? "FAIL" : "PASS";
        ASSERT_TRUE(results::WriteRunRecord(data.path(), record));
    }
    const std::filesystem::path folder = sourcecal::RecordFolder(data.path(), "US44010123");
    // A file that cannot be parsed, named later than all the real runs. It must take no row in the
    // table, yet be named among the problems.
    ASSERT_TRUE(platform::ReplaceFile(folder / "20261220-090000-powermeter.json", "{ not json"));

    sourcecal::frmHistory history(data.path(), "US44010123");
    QTableWidget* runs = history.runs();
    ASSERT_EQ(runs->rowCount(), 4);
    // The kinds above in reverse, because row 0 is the newest run. The failed run, index 2, is
    // thus expected in row 1.
    const char* titles[] = {"8PSK source verification", "Option 003 verification", "Power meter verification",
                            "Source verification"};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(runs->item(row, 1)->text().toStdString(), titles[row]);
        EXPECT_EQ(runs->item(row, 0)->text().toStdString(), "2026-12-1" + std::to_string(3 - row) + " 09:00:00");
    }
    EXPECT_EQ(runs->item(1, 3)->text(), "FAIL");
    EXPECT_NE(history.problems()->text().toStdString().find("20261220-090000-powermeter.json"), std::string::npos);

    EXPECT_FALSE(history.cmdExport()->isEnabled());
    std::vector<std::string> suggested;
    std::optional<std::filesystem::path> chosen;
    // Stands in for the save dialog. It captures chosen by reference, so the test changes the
    // answer just by assigning to it; an empty value means that the engineer cancelled.
    history.setExportChooser([&](const std::string& name) {
        suggested.push_back(name);
        return chosen;
    });
    runs->selectRow(1);
    ASSERT_TRUE(history.cmdExport()->isEnabled());
    history.cmdExport()->click();  // the engineer cancels the save dialog
    // The suggestion joins the serial number to the start time without its punctuation:
    // 2026-12-12T09:00:00 becomes 20261212-090000.
    EXPECT_EQ(suggested, std::vector<std::string>{"US44010123-20261212-090000.csv"});
    chosen = data.path() / "option003.csv";
    EXPECT_FALSE(std::filesystem::exists(*chosen));
    history.cmdExport()->click();
    std::string csv;
    ASSERT_TRUE(platform::ReadWholeFile(*chosen, &csv));
    // The records are held oldest first while the table shows the newest first, so row 1 of four
    // is record 4 - 1 - 1 = 2.
    EXPECT_EQ(csv, results::RunRecordCsv(history.runRecords()[2], std::nullopt, {}));
    EXPECT_EQ(history.runRecords()[2].kind, results::RunKind::Option003);

    // A run made while the window was hidden is listed when it is shown again.
    results::RunRecord later;
    later.kind = results::RunKind::SourceVerification;
    later.started = "2026-12-21T09:00:00";
    later.instruments.testSetSerial = "US44010123";
    later.verdict = "PASS";
    ASSERT_TRUE(results::WriteRunRecord(data.path(), later));
    // Showing the runs again reads the folder afresh, which is what brings the count from four to
    // five.
    history.showRuns(1, "RF IN/OUT");
    ASSERT_EQ(runs->rowCount(), 5);
    EXPECT_EQ(runs->item(0, 0)->text().toStdString(), "2026-12-21 09:00:00");

    // A calibration exports too: its check and its factors.
    sourcecal::CalibrationRecord calibration;
    calibration.started = "2026-12-22T09:00:00";
    calibration.testSetSerial = "US44010123";
    calibration.verificationLimitDb = 0.5;
    // All four factors differ, so a CSV that put the wrong one in a column would show. The line
    // looked for below must end in 0.91, not in 0.9.
    calibration.factors = {{400, 0.8, 0.9, 0.81, 0.91}};
    calibration.verification = {{400, -20, -20.01, -0.01}};
    calibration.verdict = "PASS";
    ASSERT_TRUE(sourcecal::WriteRecord(data.path(), calibration));
    history.showRuns(1, "RF IN/OUT");
    runs->selectRow(0);
    ASSERT_TRUE(history.cmdExport()->isEnabled());
    chosen = data.path() / "calibration.csv";
    history.cmdExport()->click();
    ASSERT_TRUE(platform::ReadWholeFile(*chosen, &csv));
    EXPECT_EQ(csv, sourcecal::CalibrationRecordCsv(calibration, std::nullopt, {}));
    EXPECT_NE(csv.find("Cal factors written,\"400.0 MHz, 10 dB attenuation\",400,,0.91"), std::string::npos) << csv;
}

// Any record listed prints as its certificate, and the list shows the certificates each run has:
// a second print is a copy under the same number, a correction a new number naming the old.
TEST(HistoryWindow, PrintsTheCertificateOfAnyRecordListedAndShowsItsNumbers)
{
    TempFolder data;
    sourcecal::CalibrationRecord calibration;
    calibration.started = "2026-12-01T09:00:00";
    calibration.testSetSerial = "US44010123";
    calibration.verdict = "PASS";
    calibration.verificationLimitDb = 0.5;
    calibration.factors = {{400, 0.8, 0.9, 0.8, 0.9}};
    calibration.verification = {{400, -20, -20.01, -0.01}};
    ASSERT_TRUE(sourcecal::WriteRecord(data.path(), calibration));
    results::RunRecord run;
    run.kind = results::RunKind::PowerMeterVerification;
    run.started = "2026-12-02T09:00:00";
    run.instruments.testSetSerial = "US44010123";
    run.points = {results::RunPoint{"RF Power", "TX power error, 900 MHz", 900.0, {}, 0.1, {}, -1.0, 1.0, "dB", "PASS",
                                    false, {0.1}}};
    run.verdict = "PASS";
    ASSERT_TRUE(results::WriteRunRecord(data.path(), run));

    platform::ScriptedPrompter prompter;
    // Keeps the certificate register in the folder that holds the records, where the history
    // window looks for the numbers it lists.
    CertificatePdf pdf(prompter, data.path());
    // Declared after pdf so that it is destroyed before the printing object it points to.
    sourcecal::frmHistory records(data.path(), "US44010123");
    EXPECT_FALSE(records.cmdCertificate()->isVisible());
    records.setCertificatePrinting(&pdf.printing);
    records.show();
    ASSERT_EQ(records.runs()->rowCount(), 2);
    const auto certificates = [&records](int row) { return records.runs()->item(row, 4)->text().toStdString(); };

    records.runs()->selectRow(1);  // the calibration
    pdf.answers.reset();           // the engineer cancels: nothing printed or numbered
    records.cmdCertificate()->click();
    EXPECT_EQ(pdf.printed, 0);
    EXPECT_EQ(certificates(1), "");
    pdf.answers = TestAnswers();
    // The calibration in row 1 is printed first, so the numbers follow the order of printing and
    // not that of the rows. It gets 000001 because the cancelled attempt above used up no number.
    const std::pair<int, const char*> rows[] = {{1, "Certificate of Calibration"}, {0, "Certificate of Verification"}};
    for (const auto& [row, title] : rows) {
        records.runs()->selectRow(row);
        records.cmdCertificate()->click();
        EXPECT_NE(pdf.text().find(title), std::string::npos) << pdf.text();
        EXPECT_NE(pdf.text().find("A. Engineer"), std::string::npos);
    }
    EXPECT_EQ(certificates(1), "000001");
    EXPECT_EQ(certificates(0), "000002");

    records.runs()->selectRow(0);
    // Queued before the click, since the question is asked and answered while click() is still
    // running. No declines a copy of 000002 and so leads to a correction under a new number.
    prompter.queue(platform::Answer::No);  // correct it
    records.cmdCertificate()->click();
    EXPECT_EQ(certificates(0), "000002; 000003 replaces 000002");
    EXPECT_NE(pdf.text().find("certificate 000002, which this certificate corrects"), std::string::npos);
}

TEST(HistoryWindow, ShowsTheLastRunsAndNamesWhatItCannotRead)
{
    TempFolder data;
    for (int minute = 0; minute < 7; ++minute) {
        sourcecal::CalibrationRecord record;
        // The loop counter serves as the day, giving the 1st to the 7th of December, and also sets
        // the first factor, so that each run can be told from the others by its curve.
        record.started = "2026-12-0" + std::to_string(minute + 1) + "T09:00:00";
        record.source = 1;
        record.port = "RF IN/OUT";
        record.testSetSerial = "US44010123";
        record.acquisitionLimitDb = 2;
        record.verdict = "PASS";
        record.factors = {{400, 0.1 * minute, 0.1, 0.1, 0.1}, {450, 0.2, 0.2, 0.2, 0.2}};
        ASSERT_TRUE(sourcecal::WriteRecord(data.path(), record));
    }
    const std::filesystem::path folder = sourcecal::RecordFolder(data.path(), "US44010123");
    // Overwrites the newest of the seven records, whose file name comes from its start time,
    // source and port. Six readable records are left, the number of rows expected at the end.
    ASSERT_TRUE(platform::ReplaceFile(folder / "20261207-090000-source1-rfinout.json", "{ not json"));

    sourcecal::frmHistory history(data.path(), "US44010123");
    history.showRuns(1, "RF IN/OUT");
    // The last five files: four runs read, one named as unreadable; the limit lines.
    QStringList names;
    for (QAbstractSeries* series : history.chart()->series())
        names << series->name();
    EXPECT_EQ(names, (QStringList{"2026-12-03 09:00:00 PASS", "2026-12-04 09:00:00 PASS", "2026-12-05 09:00:00 PASS",
                                  "2026-12-06 09:00:00 PASS", "Limit", "Limit"}));
    EXPECT_NE(history.problems()->text().toStdString().find("20261207-090000-source1-rfinout.json"), std::string::npos);
    const auto* first = qobject_cast<QLineSeries*>(history.chart()->series().front());
    ASSERT_NE(first, nullptr);
    // The first curve is the run of the 3rd, written with the counter at 2, so its first factor is
    // 0.1 * 2 = 0.2 and the error plotted is -0.2.
    EXPECT_DOUBLE_EQ(first->at(0).y(), -0.2);  // the error found is the negated factor

    // The list below the chart holds every record of the test set, the unreadable one named.
    history.findChild<QComboBox*>("cboSource")->setCurrentIndex(1);
    const std::string problems = history.problems()->text().toStdString();
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // message comes first and the unreadable file after it.
    EXPECT_EQ(problems.rfind("No calibration of RF Source 2, RF IN/OUT has been recorded for test set US44010123.\n", 0),
              0u)
        << problems;
    EXPECT_NE(problems.find("20261207-090000-source1-rfinout.json: not a calibration record"), std::string::npos);
    EXPECT_EQ(history.runs()->rowCount(), 6);
}

// The login window on the standard bench; the test passwords are hashed cheaply.
struct LoginWindow : testing::Test {
    LoginWindow()
    {
        t.addStandardBench(4);
        t.gpib.Check();
        t.prompter.forget();
    }
    TestBench t;
    shell::RunFlags flags;
    int selfTests = 0;
    // Declared last because its callback uses the bench and the counter above. Each login that is
    // let through counts one and then runs the real self test on the bench, which is handed the
    // function that hides the login window.
    sourcecal::frmLogin window{sourcecal::LoginGate({platform::HashPassword("Plomb", 1000),
                                                     platform::HashPassword("Quillet", 1000)}),
                               t.prompter, t.clock,
                               [this](sourcecal::RunWindow& results, const std::function<void()>& hideLogin) {
                                   ++selfTests;
                                   sourcecal::RfioSelfTest(t.gpib, t.prompter, t.clock, results)
                                       .Run(sourcecal::SelfTestStart::Login, true, hideLogin);
                               },
                               flags};
};

TEST_F(LoginWindow, RunsTheSelfTestOnlyForAnExactPassword)
{
    struct Try {
        const char* typed;
        bool accepted;
    };
    window.show();
    EXPECT_EQ(window.txtPassword()->echoMode(), QLineEdit::Password);
    // The accepted password has to stay the last attempt: each refused one expects that no self
    // test has run yet and that the window is still open.
    for (const Try attempt : {Try{"Plomb ", false}, Try{"plomb", false}, Try{"Wrong", false}, Try{"", false},
                              Try{"Quillet", true}}) {
        SCOPED_TRACE(attempt.typed);
        // Forgets the message of the attempt before, so that exactly one prompt can be demanded of
        // each refusal.
        t.prompter.forget();
        window.txtPassword()->setText(attempt.typed);
        window.cmdOK()->click();
        if (attempt.accepted) {
            EXPECT_EQ(selfTests, 1);
            EXPECT_TRUE(window.txtPassword()->text().isEmpty());
            EXPECT_FALSE(window.isVisible());
            EXPECT_EQ(t.prompter.lastText(), "RFIO Self Cal was Successful.");
        } else {
            EXPECT_EQ(selfTests, 0);
            ASSERT_EQ(t.prompter.shown().size(), 1u);
            EXPECT_EQ(t.prompter.shown().front().prompt.text, "Invalid Password, try again!");
            EXPECT_TRUE(window.isVisible());
        }
    }
    EXPECT_TRUE(t.rejected().empty()) << testing::PrintToString(t.rejected());
}

}  // namespace
