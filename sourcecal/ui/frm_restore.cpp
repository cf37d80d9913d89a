/*
 * Shows the progress of a calibration file restore as a list that grows by one entry for each line
 * reported to it. Close requests are refused, so the window stays up until its owner hides or
 * destroys it.
 */
#include "sourcecal/ui/frm_restore.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace sourcecal {

frmRestore::frmRestore(QWidget* parent) : QDialog(parent), fileList_(new QPlainTextEdit)
{
    setWindowTitle("Cal Files ");
    fileList_->setObjectName("txtFiles");
    fileList_->setReadOnly(true);
    auto* title = new QLabel(" Restoring Calibration Files...");
    title->setFont(QFont("Arial", 14));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(new QLabel("Files being stored"));
    layout->addWidget(fileList_);
    layout->addWidget(new QLabel("Do not interrupt power."));
    resize(420, 300);
}

void frmRestore::setCaption(const std::string& caption)
{
    setWindowTitle(QString::fromStdString(caption));
}

void frmRestore::addFileLine(const std::string& line)
{
    QString text = QString::fromStdString(line);
    // appendPlainText starts a new paragraph on each call, so a line end left in the text would
    // show up as an empty row.
    text.replace("\r\n", "");
    fileList_->appendPlainText(text);
}

void frmRestore::closeEvent(QCloseEvent* event)
{
    // Writing calibration files is not to be broken off: the window closes itself when done.
    event->ignore();
}

}  // namespace sourcecal
