/*
 * Shows the trace's stored lines, then follows new ones through a listener. The constructor copies
 * recentLines() before it calls listen(), which keeps the older lines above the live ones, and
 * add() appends what arrives later. The trace is not owned and must outlive the window, because
 * the destructor still calls it.
 */
#include "shell/ui/frm_io_trace.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace shell {

frmIoTrace::frmIoTrace(visa::IoTrace* trace, QWidget* parent)
    : QDialog(parent), trace_(trace), status_(new QLabel), lines_(new QPlainTextEdit)
{
    setWindowTitle("I/O Trace");
    setModal(false);
    status_->setObjectName("lblTraceStatus");
    status_->setWordWrap(true);
    lines_->setObjectName("txtTrace");
    lines_->setReadOnly(true);
    lines_->setLineWrapMode(QPlainTextEdit::NoWrap);
    lines_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Caps the box at the number of lines the trace itself keeps; beyond that the oldest line
    // drops off the top.
    lines_->setMaximumBlockCount(static_cast<int>(visa::IoTrace::kRecentLines));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addWidget(lines_);
    resize(900, 500);

    if (trace_ != nullptr) {
        for (const std::string& line : trace_->recentLines())
            lines_->appendPlainText(QString::fromStdString(line));
        listener_ = trace_->listen([this](const std::string& line) { add(line); });
    }
    showStatus();
}

frmIoTrace::~frmIoTrace()
{
    // Without this the trace would go on calling add() on a destroyed window.
    if (trace_ != nullptr)
        trace_->unlisten(listener_);
}

void frmIoTrace::add(const std::string& line)
{
    lines_->appendPlainText(QString::fromStdString(line));
    // The file can fail in the middle of a run, so the error replaces the status text with the
    // next line that arrives.
    if (!trace_->writeError().empty())
        showStatus();
}

void frmIoTrace::showStatus()
{
    if (trace_ == nullptr) {
        status_->setText("The I/O trace is off. To turn it on, set Trace = yes in the [VISA] section of "
                         "Linkwright.ini and start Linkwright again.");
        return;
    }
    const std::string text =
        trace_->writeError().empty()
            ? "Every VISA call is also written to " + trace_->file().string() + " (up to " +
                  std::to_string(trace_->fileLimitBytes() / (1024 * 1024)) + " MB a file, the " +
                  std::to_string(trace_->keptOlderFiles()) + " files before it kept as .1, .2, ...)"
            : trace_->writeError();
    status_->setText(QString::fromStdString(text));
}

}  // namespace shell
