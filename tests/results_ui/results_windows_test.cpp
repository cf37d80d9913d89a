/*
 * Drives the report selector, its viewer, the printer and the file saver against real files in a
 * temporary folder, with scripted answers in place of dialogs, a manual clock in place of real
 * waits and a PDF file in place of a printer. Typically a test builds the selector, opens a viewer
 * by row, clicks a button and then checks the files, the list and the prompts. Viewer buttons go
 * by number: 0 goes back, 1 prints, 2 deletes and 3 converts to .csv. Files are put in place
 * before the selector is built, and whatever should happen in the middle of an action is hung on
 * the clock's pump hook.
 */
#include "platform/manual_clock.h"
#include "platform/ui/fixed_pitch_font.h"
#include "platform/scripted_prompter.h"
#include "results/ui/frm_pwr_mtr_results.h"
#include "results/ui/uc_file_saver.h"
#include "sample_report.h"
#include "command_output.h"
#include "temp_folder.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPointer>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <optional>

namespace {

using testing_support::TempFolder;

// Runs a command line and returns what it printed.

// Prints into a PDF file instead of asking the user for a printer.
platform::PrinterChooser pdfChooser(const std::filesystem::path& file)
{
    // The path is captured by value because the chooser is called later, when the temporary path
    // that services() passes in is gone.
    return [file]() {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString(file.string()));
        return printer;
    };
}

// Asks the pdfinfo tool for the page count. Without a "Pages:" line in its output, as when nothing
// was printed and the file is missing, the result is -1, which matches no expected count.
int pdfPages(const std::filesystem::path& file)
{
    const std::string info = testing_support::CommandOutput("pdfinfo '" + file.string() + "' 2>/dev/null");
    const std::size_t at = info.find("Pages:");
    // "Pages:" has six characters, so the number is looked for from at + 6, and std::stoi skips
    // the blanks before it: "Pages:   3" gives 3.
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

// Starts each test with two reports of the same text: row 0, US1-001.txt, is not yet converted,
// and row 1, US1-002.txt, is. Tests rely on these row numbers when they open a viewer.
class ResultsWindows : public testing::Test {
protected:
    ResultsWindows()
    {
        report = testing_support::SampleReport(
            {{"Loopback Path Loss", {{"Path Loss, 1000 MHz", "12", "20.47", "28", "dB"}}}});
        folder.write("US1-001.txt", report);
        folder.write("US1-002.txt", report);
        // A .csv of the same name is what marks a report as converted; its content here is no real
        // conversion result.
        folder.write("US1-002.csv", "old");
    }

    // Hands out the fixture's own prompter and clock, so that a test can script them and
    // afterwards read what the windows did with them. The selector is a local of the test body and
    // is therefore destroyed before them.
    results::frmViewer::Services services() { return {prompter, clock, pdfChooser(folder.path() / "print.pdf"), {}}; }

    TempFolder folder;
    std::string report;
    platform::ScriptedPrompter prompter;
    platform::ManualClock clock;
};

// Each line names the report (a star when converted), when it was written and which flow wrote
// it; a click opens that report, whatever the line says beside its name.
TEST(ResultsSelector, ListsEachReportWithItsDateAndKind)
{
    // A folder of its own, since the two reports of the fixture would add to the four rows
    // expected here.
    TempFolder folder;
    struct Case {
        const char* name;
        const char* firstLine;
        int minute;
        const char* line;
    };
    // The rows stand in the order the list must show, which ignores case: notes.txt comes before
    // US1. The date starts at the same column everywhere, two blanks after the longest name with
    // its star: "US1-001.txt*" takes 12 characters, so the date follows at offset 14.
    const Case cases[] = {
        {"notes.txt", "Bench 4 moved to room 2", 8, "notes.txt     2026-12-14 09:08"},
        {"US1-001.txt", "          RF POWER METER ACCURACY TEST RESULTS", 5,
         "US1-001.txt*  2026-12-14 09:05  Power meter verification"},
        {"US1-002.txt", "     T530 FIELD UPGRADE VERIFICATION TEST RESULTS", 6,
         "US1-002.txt   2026-12-14 09:06  Option 003 verification"},
        {"US1.txt", "Serial Number: US1", 7, "US1.txt       2026-12-14 09:07  Source verification"},
    };
    for (const Case& c : cases) {
        std::tm local{};
        // std::tm counts years from 1900 and months from 0, so 126 and 11 mean December 2026.
        local.tm_year = 126;
        local.tm_mon = 11;
        local.tm_mday = 14;
        local.tm_hour = 9;
        local.tm_min = c.minute;
        // A negative value lets mktime work out whether daylight saving applies, so the hour stays
        // 9 in local time.
        local.tm_isdst = -1;
        // The time is set after the content is written, because writing would stamp the file with
        // the current time.
        std::filesystem::last_write_time(
            folder.write(c.name, std::string(c.firstLine) + "\r\nthe rest\r\n"),
            std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(std::mktime(&local))));
    }
    folder.write("US1-001.csv", "converted");
    platform::ScriptedPrompter prompter;
    platform::ManualClock clock;
    results::frmPwrMtrResults selector({prompter, clock, pdfChooser(folder.path() / "print.pdf"), {}}, folder.path());
    ASSERT_EQ(selector.lst1()->count(), 4);
    EXPECT_EQ(selector.lst1()->font().family(), platform::FixedPitchFont().family());  // the columns line up
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(selector.lst1()->item(row)->text().toStdString(), cases[row].line);
    // Row 3 is US1.txt. The .csv of US1-001 must not count for it, so its convert button stays
    // enabled.
    results::frmViewer* viewer = selector.openViewer(3);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->lblFile()->text(), QString::fromStdString("File: " + (folder.path() / "US1.txt").string()));
    EXPECT_TRUE(viewer->cmd(3)->isEnabled());
    EXPECT_FALSE(selector.openViewer(1)->cmd(3)->isEnabled());  // converted
}

TEST_F(ResultsWindows, SelectorListsTheReportsWithStars)
{
    results::frmPwrMtrResults selector(services(), folder.path());
    EXPECT_EQ(selector.windowTitle(), "File Selector");
    ASSERT_EQ(selector.lst1()->count(), 2);
    // entry() gives the name and star alone, while the item text of the list also carries date and
    // kind.
    EXPECT_EQ(selector.entry(0), "US1-001.txt");
    EXPECT_EQ(selector.entry(1), "US1-002.txt*");
    EXPECT_EQ(selector.findChild<QLabel*>("lblDirectory")->text(),
              QString::fromStdString("Directory:\n" + folder.path().string()));
}

TEST_F(ResultsWindows, ConvertWritesTheCsvAndStarsTheEntry)
{
    results::frmPwrMtrResults selector(services(), folder.path());
    results::frmViewer* viewer = selector.openViewer(0);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->lblFile()->text(), QString::fromStdString("File: " + (folder.path() / "US1-001.txt").string()));
    EXPECT_TRUE(viewer->txtResult()->toPlainText().contains("Path Loss, 1000 MHz"));
    ASSERT_TRUE(viewer->cmd(3)->isEnabled());
    viewer->cmd(3)->click();
    EXPECT_FALSE(viewer->cmd(3)->isEnabled());
    EXPECT_FALSE(viewer->lblDone()->isVisible());
    // The click returns only after the pause, so the single wait of 2000 ms is already recorded
    // here.
    EXPECT_EQ(clock.waits(), (std::vector<std::int64_t>{2000}));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "US1-001.csv"));
    EXPECT_EQ(selector.entry(0), "US1-001.txt*");
    EXPECT_TRUE(prompter.shown().empty());
}

// The engineer reads "Done with .csv conversion." for two seconds, also on a demonstration bench
// whose instruments and waits on them take a fiftieth of the time.
TEST_F(ResultsWindows, DoneShowsForTwoSecondsWhateverTheBenchsPace)
{
    // At this pace a wait that followed the bench would last 2000 * 0.02 = 40 ms instead of the
    // full two seconds.
    clock.setWaitPace(0.02);
    results::frmPwrMtrResults selector(services(), folder.path());
    results::frmViewer* viewer = selector.openViewer(0);
    ASSERT_NE(viewer, nullptr);
    std::optional<std::int64_t> shownAt;
    clock.onPump([&] {
        // Only the first pump that finds the label visible counts; later ones would move the start
        // and shorten the measured time.
        if (!shownAt && viewer->lblDone()->isVisible())
            shownAt = clock.nowMs();
    });
    viewer->cmd(3)->click();
    ASSERT_TRUE(shownAt);
    EXPECT_EQ(clock.nowMs() - *shownAt, 2000);
    EXPECT_FALSE(viewer->lblDone()->isVisible());
}

// What the user does in the viewer during the two seconds of "Done with .csv conversion.".
struct DuringConversion {
    const char* name;
    void (*act)(results::frmViewer&);
    // Whether the viewer is gone once the handler has returned and deferred deletions have run.
    bool closesAfterwards;
};

class ConversionPause : public ResultsWindows, public testing::WithParamInterface<DuringConversion> {};

TEST_P(ConversionPause, NothingElseRunsAndTheViewerOutlivesItsHandler)
{
    const DuringConversion c = GetParam();
    results::frmPwrMtrResults selector(services(), folder.path());
    // QPointer turns null when the viewer is deleted, so the checks below can ask about it without
    // touching a dead object.
    QPointer<results::frmViewer> viewer = selector.openViewer(0);
    bool aliveDuringWait = false;
    bool acted = false;
    clock.onPump([&] {
        if (acted)
            return;
        // Set before acting, so that a pump caused by the action itself does not repeat it.
        acted = true;
        c.act(*viewer);
        // Checked right after the action and still inside the wait: even a close request must
        // leave the viewer open until the handler is done.
        aliveDuringWait = !viewer.isNull() && viewer->isVisible();
    });
    viewer->cmd(3)->click();

    EXPECT_TRUE(aliveDuringWait);
    EXPECT_EQ(clock.waits().size(), 1u);  // one conversion, one pause
    EXPECT_TRUE(prompter.shown().empty());  // no delete question, no second conversion's message
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "US1-001.txt"));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "US1-001.csv"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "print.pdf"));
    // Objects given to deleteLater() go only when this event is delivered, and no event loop runs
    // here to do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(viewer.isNull(), c.closesAfterwards);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, ConversionPause,
    testing::Values(
        DuringConversion{"Back", [](results::frmViewer& v) { v.cmd(0)->click(); }, true},
        DuringConversion{"Escape",
                         [](results::frmViewer& v) { QTest::keyClick(&v, Qt::Key_Escape); },
                         true},
        DuringConversion{"CloseButton", [](results::frmViewer& v) { v.close(); }, true},
        DuringConversion{"Print", [](results::frmViewer& v) { v.cmd(1)->click(); }, false},
        DuringConversion{"Delete", [](results::frmViewer& v) { v.cmd(2)->click(); }, false},
        DuringConversion{"ConvertAgain",
                         [](results::frmViewer& v) {
                             // click() does nothing on a disabled button, so it is enabled by
                             // force to reach the handler a second time.
                             v.cmd(3)->setEnabled(true);
                             v.cmd(3)->click();
                         },
                         false}),
    [](const testing::TestParamInfo<DuringConversion>& row) { return std::string(row.param.name); });

TEST_F(ResultsWindows, PrintingLetsNothingElseRunAndClosesAfterwards)
{
    results::frmPwrMtrResults selector(services(), folder.path());
    QPointer<results::frmViewer> viewer = selector.openViewer(0);
    clock.onPump([&] {
        // Removes the hook first, so the two clicks happen once, at the first pump during
        // printing. The convert click must have no effect, while the back click closes the viewer
        // after the print.
        clock.onPump({});
        viewer->cmd(3)->click();
        viewer->cmd(0)->click();
    });
    viewer->cmd(1)->click();
    EXPECT_EQ(pdfPages(folder.path() / "print.pdf"), 1);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "US1-001.csv"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(viewer.isNull());
}

TEST_F(ResultsWindows, ProgramEndDuringThePauseStopsTheHandlerThere)
{
    results::frmPwrMtrResults selector(services(), folder.path());
    results::frmViewer* viewer = selector.openViewer(0);
    // Asks for the end of the program from inside the two-second pause.
    clock.onPump([&] { clock.requestEnd(0); });
    viewer->cmd(3)->click();
    EXPECT_EQ(clock.endRequested(), 0);
    // The list was not rebuilt after the pause: the handler stopped in it.
    EXPECT_EQ(selector.entry(0), "US1-001.txt");
}

TEST_F(ResultsWindows, DeleteOfAConvertedReportAsksForBothAndRemovesThem)
{
    results::frmPwrMtrResults selector(services(), folder.path());
    results::frmViewer* viewer = selector.openViewer(1);
    EXPECT_FALSE(viewer->cmd(3)->isEnabled());
    // The answer has to be queued before the click, which asks its question before it returns.
    prompter.queue(platform::Answer::Yes);
    viewer->cmd(2)->click();
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].prompt.title, "Question");
    EXPECT_EQ(prompter.shown()[0].prompt.text, "Are you sure you want to delete US1-002.txt and .csv?");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "US1-002.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "US1-002.csv"));
    EXPECT_EQ(selector.lst1()->count(), 1);
}

TEST_F(ResultsWindows, ReportThatCannotBeConvertedLeavesNoCsv)
{
    // Written before the selector is built, so it is listed as row 2, after the two reports of the
    // fixture.
    folder.write("US1-003.txt", "\r\njust a note\r\n");
    results::frmPwrMtrResults selector(services(), folder.path());
    results::frmViewer* viewer = selector.openViewer(2);
    viewer->cmd(3)->click();
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_NE(prompter.shown()[0].prompt.text.find("cannot be converted"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "US1-003.csv"));
    // A failed conversion leaves the button usable, unlike a successful one.
    EXPECT_TRUE(viewer->cmd(3)->isEnabled());
}

TEST_F(ResultsWindows, PrintedReportIsAPdfWithTheReportText)
{
    const auto pdf = folder.path() / "print.pdf";
    results::ucPrinter printer(prompter, clock, pdfChooser(pdf));
    std::vector<std::string> lines;
    for (int i = 0; i < 130; ++i)
        lines.push_back(i == 1 ? "T530 FIELD UPGRADE VERIFICATION TEST RESULTS" : "Line " + std::to_string(i));
    printer.PrintIt(lines);
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_EQ(pdfPages(pdf), 3);
    const std::string firstPage = testing_support::CommandOutput("pdftotext -f 1 -l 1 -layout '" + pdf.string() + "' -");
    EXPECT_NE(firstPage.find("T530 FIELD UPGRADE VERIFICATION TEST RESULTS"), std::string::npos) << firstPage;
    EXPECT_NE(firstPage.find("Line 62"), std::string::npos);
    EXPECT_EQ(firstPage.find("Line 63"), std::string::npos);
}

TEST_F(ResultsWindows, ViewerPrintsTheReportFile)
{
    results::frmPwrMtrResults selector(services(), folder.path());
    results::frmViewer* viewer = selector.openViewer(0);
    viewer->cmd(1)->click();
    EXPECT_EQ(pdfPages(folder.path() / "print.pdf"), 1);
    const std::string text = testing_support::CommandOutput("pdftotext -layout '" + (folder.path() / "print.pdf").string() + "' -");
    EXPECT_NE(text.find("Path Loss, 1000 MHz"), std::string::npos);
}

TEST_F(ResultsWindows, FailedSaveIsToldWithTheFileName)
{
    // A plain file at the path of the data folder makes saving there impossible.
    const auto blocker = folder.write("data", "a file where the data folder should be");
    results::ucFileSaver saver(prompter, clock, blocker);
    EXPECT_FALSE(saver.SaveFile(report, "US1", false));
    ASSERT_EQ(prompter.shown().size(), 1u);
    EXPECT_EQ(prompter.shown()[0].prompt.title, "Notification");
    EXPECT_NE(prompter.shown()[0].prompt.text.find(blocker.string()), std::string::npos);

    // This folder does not exist yet, so saving has to create it. Numbering goes by the target
    // folder: it starts at 001 although US1-001.txt and US1-002.txt lie one level up.
    results::ucFileSaver good(prompter, clock, folder.path() / "reports");
    EXPECT_EQ(good.SaveFile(report, "US1", false), folder.path() / "reports" / "US1-001.txt");
}

}  // namespace
