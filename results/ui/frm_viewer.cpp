/*
 * Loads one saved report into a read-only box when built, and lets the user print, delete or
 * convert it. The three actions run through gate_, and done() asks the same gate before it closes
 * the dialog, so a close cannot pull the dialog from under a handler. Whether Convert is enabled
 * doubles as the record of a .csv file's existence, which deleteReport reads back. The file
 * selector's list is rebuilt after a confirmed deletion or a successful conversion.
 */
#include "results/ui/frm_viewer.h"

#include "platform/ui/fixed_pitch_font.h"
#include "platform/text_file.h"
#include "results/report_actions.h"
#include "results/results_folder.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace results {
namespace {

QPushButton* button(const char* caption, const char* tooltip)
{
    auto* b = new QPushButton(caption);
    b->setToolTip(tooltip);
    return b;
}

}  // namespace

// The gate and the printer control take the clock from services_, not from the parameter, which
// has been moved from by then. This relies on services_ being declared ahead of them in the class.
frmViewer::frmViewer(Services services, std::filesystem::path dataFolder, const std::string& entry, QWidget* parent)
    : QDialog(parent),
      services_(std::move(services)),
      gate_(services_.clock),
      dataFolder_(std::move(dataFolder)),
      lblFile_(new QLabel),
      txtResult_(new QPlainTextEdit),
      lblDone_(new QLabel("Done with .csv conversion.")),
      ucPrinter1_(new ucPrinter(services_.prompter, services_.clock, services_.printerChooser))
{
    setWindowTitle("Test Set Verification");
    // An entry "A.txt*" gives converted true and the name "A.txt"; "A.txt" is kept as it is. The
    // empty test comes first because back() on an empty string is undefined.
    const bool converted = !entry.empty() && entry.back() == '*';
    name_ = converted ? entry.substr(0, entry.size() - 1) : entry;

    cmd_ = {button("&Back", "Goes back to the File Selector"), button("&Print", "Prints the test results"),
            button("&Delete", ""), button("&Convert", "Converts the file to the .csv format")};
    for (int i = 0; i < 4; ++i)
        cmd_[static_cast<std::size_t>(i)]->setObjectName(QString("cmd%1").arg(i));
    cmd(3)->setEnabled(!converted);
    connect(cmd(0), &QPushButton::clicked, this, &QDialog::close);
    connect(cmd(1), &QPushButton::clicked, this, [this] { gate_.run([this] { print(); }); });
    connect(cmd(2), &QPushButton::clicked, this, [this] { gate_.run([this] { deleteReport(); }); });
    connect(cmd(3), &QPushButton::clicked, this, [this] { gate_.run([this] { convert(); }); });

    lblFile_->setObjectName("lblFile");
    lblDone_->setObjectName("lblDone");
    lblDone_->setVisible(false);
    txtResult_->setObjectName("txtResult");
    txtResult_->setReadOnly(true);
    txtResult_->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtResult_->setFont(platform::FixedPitchFont());

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : cmd_)
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(lblDone_);
    buttons->addWidget(ucPrinter1_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblFile_);
    layout->addWidget(txtResult_);
    layout->addLayout(buttons);
    resize(760, 560);

    const std::optional<std::filesystem::path> file = ReportFile(dataFolder_, name_);
    std::string text;
    lblFile_->setText(QString::fromStdString("File: " + (dataFolder_ / name_).string()));
    // Without a path the read is not tried. Either failure leaves loaded_ false and only Back
    // enabled, so no action can run on a report that was not read.
    if (!file || !platform::ReadWholeFile(*file, &text)) {
        services_.prompter.tell("Notification", "The report " + (dataFolder_ / name_).string() + " could not be read.");
        for (QPushButton* b : {cmd(1), cmd(2), cmd(3)})
            b->setEnabled(false);
        return;
    }
    // Printing uses the text as it was read; only the copy in the box has its line ends changed to
    // a single newline.
    reportText_ = text;
    txtResult_->setPlainText(QString::fromStdString(text).replace("\r\n", "\n"));
    txtResult_->setFocus();
    loaded_ = true;
}

void frmViewer::done(int result)
{
    // When a handler is still running, the gate keeps this callback and the dialog stays; the
    // later call comes through here again with the same result.
    if (gate_.mayClose([this, result] { done(result); }))
        QDialog::done(result);
}

void frmViewer::print()
{
    ucPrinter1_->setText(reportText_);
    ucPrinter1_->PrintIt2();
}

void frmViewer::deleteReport()
{
    // Convert is disabled for a report that came with a star or was converted in this viewer, so
    // the .csv file is then named in the question and deleted too.
    const bool withCsv = !cmd(3)->isEnabled();
    const platform::Answer answer =
        services_.prompter.ask({"Question", DeleteQuestion(name_, withCsv), platform::Buttons::YesNo});
    if (answer != platform::Answer::Yes)
        return;
    const std::string problems = DeleteReport(dataFolder_, name_, withCsv);
    if (!problems.empty())
        services_.prompter.tell("Notification", "Not everything could be deleted: " + problems);
    // Done after a partial failure as well, since some of the files may be gone. The close() below
    // is asked for inside the gated handler, so it takes effect once this method has returned.
    services_.refreshFileList();
    close();
}

void frmViewer::convert()
{
    const ConvertOutcome outcome = ConvertSavedReport(dataFolder_, name_);
    if (!outcome.ok) {
        services_.prompter.tell("Notification", outcome.message);
        return;
    }
    // Also marks the report as converted for a later deletion.
    cmd(3)->setEnabled(false);
    lblDone_->setVisible(true);
    // Gives the label a chance to appear before the beep and the two-second wait.
    services_.clock.pumpEvents();
    QApplication::beep();
    services_.clock.showForMs(2000);
    lblDone_->setVisible(false);
    services_.refreshFileList();
}

}  // namespace results
