/*
 * Presents a calibration or verification run while it goes on: report text, error chart, and a
 * closing line that stays hidden until it has something to say. The run drives it through the
 * RunWindow methods, while the Abort button and the close box work the other way and reach the run
 * through abort(). That method leaves its mark in the shared RunFlags and in the clock, so the run
 * has to look at the flag itself. Hiding the window erases neither the report nor the chart.
 */
#include "sourcecal/ui/frm_results.h"

#include "platform/ui/fixed_pitch_font.h"
#include "sourcecal/ui/error_chart.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace sourcecal {

frmResults::frmResults(shell::RunFlags& flags, platform::Clock& clock, std::function<void()> abortSteps, QWidget* parent)
    : QDialog(parent),
      flags_(flags),
      clock_(clock),
      gate_(clock),
      abortSteps_(std::move(abortSteps)),
      txtResults_(new QPlainTextEdit),
      chart_(new ErrorChart),
      lblRunEnd_(new QLabel),
      cmdAbort_(new QPushButton("&Abort"))
{
    setWindowTitle("Calibration Results");
    txtResults_->setObjectName("txtResults");
    txtResults_->setReadOnly(true);
    txtResults_->setLineWrapMode(QPlainTextEdit::NoWrap);
    const QFont font = platform::FixedPitchFont();
    txtResults_->setFont(font);
    // Room for 44 characters of the fixed-pitch font; lines do not wrap, so the table's columns
    // stay aligned.
    txtResults_->setMinimumWidth(QFontMetrics(font).horizontalAdvance(QString(44, 'x')));
    cmdAbort_->setObjectName("cmdAbort");
    lblRunEnd_->setObjectName("lblRunEnd");
    lblRunEnd_->setWordWrap(true);
    lblRunEnd_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblRunEnd_->setVisible(false);
    connect(cmdAbort_, &QPushButton::clicked, this, [this] { gate_.run([this] { abort(); }); });

    auto* tables = new QHBoxLayout;
    tables->addWidget(txtResults_);
    tables->addWidget(chart_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tables);
    layout->addWidget(lblRunEnd_);
    layout->addWidget(cmdAbort_, 0, Qt::AlignRight);
    resize(980, 460);
}

void frmResults::abort()
{
    // Set first, so that whatever leaveCall() or abortSteps_ sets going already finds the flag.
    flags_.RunAborted = true;
    // A call the run waits on (a meter that does not answer) is cut off: the run stops at once.
    clock_.leaveCall();
    if (abortSteps_)
        abortSteps_();
    hide();
}

void frmResults::closeEvent(QCloseEvent* event)
{
    // Closing the window while a run is on is an Abort: the run stops at its next point.
    if (cmdAbort_->isVisible())
        gate_.run([this] { abort(); });
    event->accept();
}

void frmResults::setCaption(const std::string& caption)
{
    setWindowTitle(QString::fromStdString(caption));
}

void frmResults::showWindow()
{
    show();
    raise();
}

void frmResults::setAbortVisible(bool visible)
{
    // This is state as well as looks: closeEvent() takes a visible Abort button to mean that a run
    // is on.
    cmdAbort_->setVisible(visible);
}

void frmResults::showReport(const std::string& text)
{
    txtResults_->setPlainText(QString::fromStdString(text).replace("\r\n", "\n"));
    // Replacing the text puts the view back at the top, so it is scrolled down to the newest line.
    txtResults_->verticalScrollBar()->setValue(txtResults_->verticalScrollBar()->maximum());
}

void frmResults::hideWindow()
{
    hide();
}

void frmResults::plot(PlotSeries series, double megahertz, double errorDb, double limitDb)
{
    chart_->add(series, megahertz, errorDb, limitDb);
}

void frmResults::clearPlot()
{
    chart_->clear();
}

void frmResults::showRunEnd(const std::string& text)
{
    lblRunEnd_->setText(QString::fromStdString(text));
    // An empty text hides the label, which is how a new run removes the last one's closing line.
    lblRunEnd_->setVisible(!text.empty());
}

}  // namespace sourcecal
