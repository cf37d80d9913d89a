/*
 * Draws the test window and turns its buttons and close box into actions on the run. A
 * TestSequence, handed to run(), calls back through the TestWindowView methods to fill in labels,
 * progress bar, grid and verdict, and to open its two modal dialogs. The window keeps a plain
 * pointer to that sequence, so the save and print buttons can read its results after the run; the
 * sequence must therefore outlive their use. The run, saving and printing pass through one gate,
 * and both ways of leaving look at that gate and at the clock to decide whether an end must be
 * requested before the window closes.
 */
#include "burstwise/ui/frm_do_test.h"

#include "burstwise/ui/dlg_confirm_wizard.h"
#include "burstwise/ui/frm_choose_tests.h"
#include "burstwise/ui/grid_printing.h"
#include "platform/ui/fixed_pitch_font.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace burstwise {
namespace {

// Shared by the header and the cells, so that columns sized to their contents line up in one font.
QFont gridFont()
{
    return platform::FixedPitchFont(9);
}

// The label is created without a parent; it passes to the window when its layout becomes part of
// the window's layout.
QLabel* named(const char* name, const char* text)
{
    auto* label = new QLabel(text);
    label->setObjectName(name);
    return label;
}

}  // namespace

// The returned function keeps the bare parent pointer and builds a new dialog at each call, so it
// must not be called after the parent is gone.
ResultsSaveAsker ResultsSaveDialog(QWidget* parent)
{
    return [parent](const std::filesystem::path& proposed) -> std::optional<std::filesystem::path> {
        QFileDialog dialog(parent, "Save Results");
        // A bare file name has no parent path, as when no data folder is set; the dialog then
        // keeps its own starting folder.
        if (proposed.has_parent_path())
            dialog.setDirectory(QString::fromStdString(proposed.parent_path().string()));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters({"Comma separated variables (*.csv)", "Text files (*.txt)", "All files (*.*)"});
        dialog.selectNameFilter("Comma separated variables (*.csv)");
        // Keeps Qt's question before an existing file is replaced; the window's saveResults does
        // not ask one itself.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
        dialog.selectFile(QString::fromStdString(proposed.filename().string()));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return std::filesystem::path(dialog.selectedFiles().front().toStdString());
    };
}

// The gate is built from services_.clock, the member and not the moved parameter, which relies on
// services_ being declared before gate_.
frmDoTest::frmDoTest(TestWindowServices services, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      gate_(services_.clock),
      lblSerialNumber_(named("lblSerialNumber", "")),
      lblBandName_(named("lblBandName", "Band:")),
      lblBand_(named("lblBand", "")),
      lblTestName_(named("lblTestName", "Current Test:")),
      lblTestStatus_(named("lblTestStatus", "")),
      lblMainPower_(named("lblMainPower", "---")),
      lblOffset1Power_(named("lblOffset1Power", "---")),
      lblOffset2Power_(named("lblOffset2Power", "---")),
      prgMeasurement_(new QProgressBar),
      grdResults_(new QTableWidget(0, ResultsGrid::kColumns)),
      cmdSaveResults_(new QPushButton("&Save Results")),
      cmdPrintResults_(new QPushButton("&Print Results")),
      cmdPrintCertificate_(new QPushButton("Print &Certificate...")),
      cmdExit_(new QPushButton("E&xit")),
      lblPassFail_(named("lblPassFail", "Pass")),
      lblRunEnd_(named("lblRunEnd", ""))
{
    setObjectName("frmDoTest");
    setWindowTitle("T530 8PSK Source Verification");
    // Filling in the missing choosers here lets saveResults and printResults call them without a
    // check. The functions hold this window's pointer but live in its own services_, so they go
    // with it.
    if (!services_.printerChooser)
        services_.printerChooser = [this](const std::filesystem::path& proposedPdf) {
            return platform::ChoosePrinter(this, proposedPdf);
        };
    if (!services_.askSaveFile)
        services_.askSaveFile = ResultsSaveDialog(this);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel("T530 8PSK Source Verification");
    QFont big = title->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    title->setFont(big);
    layout->addWidget(title);
    auto* labels = new QGridLayout;
    labels->addWidget(new QLabel("Instrument Serial Number: "), 0, 0);
    labels->addWidget(lblSerialNumber_, 0, 1);
    labels->addWidget(lblBandName_, 1, 0);
    labels->addWidget(lblBand_, 1, 1);
    labels->addWidget(lblTestName_, 2, 0);
    labels->addWidget(lblTestStatus_, 2, 1);
    labels->addWidget(new QLabel("Main Power:"), 0, 2);
    labels->addWidget(lblMainPower_, 0, 3);
    labels->addWidget(new QLabel("Offset 1 Power:"), 1, 2);
    labels->addWidget(lblOffset1Power_, 1, 3);
    labels->addWidget(new QLabel("Offset 2 Power:"), 2, 2);
    labels->addWidget(lblOffset2Power_, 2, 3);
    layout->addLayout(labels);
    prgMeasurement_->setObjectName("prgMeasurement");
    // Empty until a run counts its steps (a range of 0 to 0 would be a busy animation).
    prgMeasurement_->setRange(0, 1);
    prgMeasurement_->setValue(0);
    layout->addWidget(prgMeasurement_);

    grdResults_->setObjectName("grdResults");
    grdResults_->setFont(gridFont());
    grdResults_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdResults_->verticalHeader()->setVisible(false);
    grdResults_->horizontalHeader()->setFont(gridFont());
    grdResults_->setMinimumSize(760, 320);
    layout->addWidget(grdResults_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdSaveResults_);
    buttons->addWidget(cmdPrintResults_);
    buttons->addWidget(cmdPrintCertificate_);
    cmdPrintCertificate_->setVisible(static_cast<bool>(services_.printCertificate));
    buttons->addStretch();
    lblPassFail_->setAlignment(Qt::AlignCenter);
    lblPassFail_->setMinimumWidth(120);
    QFont verdict = lblPassFail_->font();
    verdict.setPointSize(verdict.pointSize() + 6);
    verdict.setBold(true);
    lblPassFail_->setFont(verdict);
    // The label already reads "Pass" from its creation, so it must stay hidden until showVerdict
    // gives it a real verdict.
    lblPassFail_->setVisible(false);
    buttons->addWidget(lblPassFail_);
    buttons->addStretch();
    buttons->addWidget(cmdExit_);
    layout->addLayout(buttons);
    lblRunEnd_->setWordWrap(true);
    lblRunEnd_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblRunEnd_->setVisible(false);
    layout->addWidget(lblRunEnd_);
    lblBandName_->setEnabled(false);
    lblTestName_->setEnabled(false);
    cmdSaveResults_->setEnabled(false);
    cmdPrintResults_->setEnabled(false);
    cmdPrintCertificate_->setEnabled(false);

    connect(cmdSaveResults_, &QPushButton::clicked, this, [this] { gate_.run([this] { saveResults(); }); });
    connect(cmdPrintResults_, &QPushButton::clicked, this, [this] { gate_.run([this] { printResults(); }); });
    connect(cmdPrintCertificate_, &QPushButton::clicked, this, [this] {
        gate_.run([this] {
            if (services_.printCertificate)
                services_.printCertificate();
        });
    });
    // Exit stays outside the gate because it has to work while the run occupies it; exitClicked
    // looks at the gate itself.
    connect(cmdExit_, &QPushButton::clicked, this, [this] { exitClicked(); });
}

// The outcome is filled inside the gated call, so it stays empty when runTest does not return
// normally.
std::optional<RunOutcome> frmDoTest::run(TestSequence& sequence)
{
    sequence_ = &sequence;
    std::optional<RunOutcome> outcome;
    // Marks runTest alone: a save or print dialog also occupies the gate, but leaving then needs
    // no question about ending a run.
    runUnderway_ = true;
    gate_.run([&] { outcome = sequence.runTest(); });
    runUnderway_ = false;
    return outcome;
}

// Once an end has been requested the answer is yes without asking, which keeps one exit from
// asking twice. During a run, exitClicked asks, requests the end and calls close(); closeEvent
// then comes here again and passes straight through.
bool frmDoTest::runMayEnd()
{
    if (!runUnderway_ || services_.clock.endRequested())
        return true;
    // The results measured so far would go with the window: the engineer decides.
    return services_.prompter.ask({{}, kEndRunQuestion, platform::Buttons::YesNo, platform::Icon::Question}) ==
           platform::Answer::Yes;
}

void frmDoTest::exitClicked()
{
    if (!runMayEnd())
        return;
    // In the middle of a handler (the run, or a dialog after it) the program ends at its next
    // wait; the window goes with it.
    if (gate_.running())
        services_.clock.requestEnd(0);
    // Leads to closeEvent, which makes the same checks, so the end must be requested before this
    // call.
    close();
}

void frmDoTest::closeEvent(QCloseEvent* event)
{
    if (!runMayEnd()) {
        event->ignore();
        return;
    }
    // The close box does not pass through exitClicked, so the end is requested here as well.
    if (gate_.running())
        services_.clock.requestEnd(0);
    // The gate has the last word: while it refuses, the event is ignored and the window stays. It
    // is given a way to call close(), which would come back through this handler.
    if (gate_.mayClose([this] { close(); }))
        event->accept();
    else
        event->ignore();
}

void frmDoTest::showTestStatus(const std::string& text)
{
    lblTestStatus_->setText(QString::fromStdString(text));
}

void frmDoTest::showMainPower(const std::string& text)
{
    lblMainPower_->setText(QString::fromStdString(text));
}

void frmDoTest::showOffsetPowers(const std::string& offset1, const std::string& offset2)
{
    lblOffset1Power_->setText(QString::fromStdString(offset1));
    lblOffset2Power_->setText(QString::fromStdString(offset2));
}

void frmDoTest::showSerialNumber(const std::string& serialNumber)
{
    lblSerialNumber_->setText(QString::fromStdString(serialNumber));
}

void frmDoTest::showBand(const std::string& name)
{
    lblBand_->setText(QString::fromStdString(name));
}

void frmDoTest::enableBandLabels()
{
    lblBandName_->setEnabled(true);
    lblTestName_->setEnabled(true);
}

void frmDoTest::enableResultButtons(bool enabled)
{
    cmdSaveResults_->setEnabled(enabled);
    cmdPrintResults_->setEnabled(enabled);
    cmdPrintCertificate_->setEnabled(enabled);
}

void frmDoTest::setProgressMaximum(int maximum)
{
    // A run of no steps (no band chosen) shows an empty bar, not a busy animation.
    prgMeasurement_->setRange(0, std::max(maximum, 1));
}

// QProgressBar ignores a value outside its range, so setProgressMaximum has to come before the
// steps are counted.
void frmDoTest::setProgress(int value)
{
    prgMeasurement_->setValue(value);
}

// Rebuilds the whole table at each call. Grid row 0 holds the headings, so table rows are one
// lower: a grid of 4 rows gives 3 table rows, and grid row 3 lands in table row 2. An empty grid
// takes its headings from HeaderTexts and shows no rows.
void frmDoTest::showGrid(const ResultsGrid& grid)
{
    QStringList headers;
    for (int column = 0; column < ResultsGrid::kColumns; ++column)
        headers << QString::fromStdString(grid.rows() > 0 ? grid.cell(0, column).text : ResultsGrid::HeaderTexts()[column]);
    grdResults_->setHorizontalHeaderLabels(headers);
    // The rows must exist before setItem fills them; max keeps an empty grid from asking for -1
    // rows.
    grdResults_->setRowCount(std::max(0, grid.rows() - 1));
    for (int row = 1; row < grid.rows(); ++row) {
        for (int column = 0; column < ResultsGrid::kColumns; ++column) {
            const ResultsGrid::Cell& cell = grid.cell(row, column);
            auto* item = new QTableWidgetItem(QString::fromStdString(cell.text));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            QFont font = gridFont();
            font.setBold(cell.bold);
            item->setFont(font);
            // The table takes ownership of the item and deletes the one it replaces, so repeated
            // calls do not pile up items.
            grdResults_->setItem(row - 1, column, item);
        }
    }
    // Widths are measured from the cells, so this follows the filling; scrolling down then keeps
    // the latest row in view.
    grdResults_->resizeColumnsToContents();
    grdResults_->scrollToBottom();
}

void frmDoTest::showVerdict(bool pass)
{
    lblPassFail_->setText(pass ? "Pass" : "Fail");
    lblPassFail_->setStyleSheet(pass ? "background-color: rgb(0, 255, 0); color: black;"
                                     : "background-color: rgb(255, 0, 0); color: white;");
    lblPassFail_->setVisible(true);
}

void frmDoTest::showRunEnd(const std::string& text)
{
    lblRunEnd_->setText(QString::fromStdString(text));
    lblRunEnd_->setVisible(!text.empty());
}

// The result of exec() is not used: the outcome is read from the wizard itself, before it goes out
// of scope, however it was closed.
WizardOutcome frmDoTest::showSetupWizard(const std::string& serialNumber)
{
    dlgConfirmWizard wizard(this);
    wizard.setSerialNumber(serialNumber);
    wizard.exec();
    return wizard.outcome();
}

bool frmDoTest::showTestOptions(TestSelection& selection, MeasurementSettings& settings)
{
    frmChooseTests options(selection, settings.measIterations, this);
    // Both arguments are written after this check, so a closed dialog changes neither. Of the
    // settings, just the iterations are replaced.
    if (options.exec() != QDialog::Accepted)
        return false;
    selection = options.selection();
    settings.measIterations = options.measIterations();
    return true;
}

// Cancel ends quietly and a failed write is reported with its error; success needs no message
// here, since the sequence updates the run's end text.
void frmDoTest::saveResults()
{
    if (sequence_ == nullptr)
        return;
    const std::optional<std::filesystem::path> file = services_.askSaveFile(proposedFile(".csv"));
    if (!file)
        return;
    const platform::WriteResult written = sequence_->saveResults(*file);
    if (!written)
        services_.prompter.ask({"Save Results", "The results could not be saved to " + file->string() + ":\r\n" + written.error,
                                platform::Buttons::Ok, platform::Icon::Critical});
}

// Callers must have checked sequence_ first, as it is used here unchecked. With the stem
// "US44010123-2026-12-14" and ".csv" the result is "US44010123-2026-12-14.csv" inside the data
// folder, or that bare name when no folder is set.
std::filesystem::path frmDoTest::proposedFile(const char* extension) const
{
    // A data folder that cannot be made leaves the dialog where it starts; the engineer chooses.
    std::error_code ignored;
    // The error_code form reports a failure without throwing, so the dialog still opens.
    if (!services_.dataFolder.empty())
        std::filesystem::create_directories(services_.dataFolder, ignored);
    return services_.dataFolder / (sequence_->resultsFileStem() + extension);
}

void frmDoTest::printResults()
{
    if (sequence_ == nullptr)
        return;
    // The print dialog first, with the normal cursor; only the printing itself shows the wait.
    std::unique_ptr<QPrinter> printer = services_.printerChooser(proposedFile(".pdf"));
    if (!printer)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool printed = PrintGrid(*printer, sequence_->grid());
    // Override cursors stack, so this undoes the one set above, and does so before the message
    // box, which then appears with the normal cursor.
    QApplication::restoreOverrideCursor();
    if (!printed)
        services_.prompter.ask({"Print Results", "The printer \"" + printer->printerName().toStdString() + "\" could not be started.",
                                platform::Buttons::Ok, platform::Icon::Critical});
}

}  // namespace burstwise
