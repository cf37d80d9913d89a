/*
 * Shows the program version, a status line and the instrument summary. The window does no
 * searching itself: main() drives it through statusLabel() while the search runs and calls
 * setSummary() when the result is there.
 */
#include "shell/ui/startup_window.h"

#include "shell/ui/uc_status_label.h"
#include "shell/version_text.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace shell {

StartupWindow::StartupWindow(QWidget* parent)
    : QMainWindow(parent),
      lblVersion_(new QLabel),
      lblInstInfo_(new QLabel),
      ucStatusLabel1_(new ucStatusLabel)
{
    setWindowTitle("Select Action");
    lblVersion_->setObjectName("lblVersion");
    lblVersion_->setText(QString::fromStdString("Version: " + ProgramVersionText()));
    lblInstInfo_->setObjectName("lblInstInfo");
    lblInstInfo_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblInstInfo_->setMinimumWidth(480);
    ucStatusLabel1_->setObjectName("ucStatusLabel1");

    auto* quit = new QPushButton("Quit");
    quit->setObjectName("cmdQuitChoices");
    // Ends the application's event loop, so exec() in main() returns.
    connect(quit, &QPushButton::clicked, qApp, &QApplication::quit);

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(lblInstInfo_);
    // Spare height goes here, which keeps the summary at the top and the status, version and
    // button at the bottom.
    layout->addStretch();
    layout->addWidget(ucStatusLabel1_);
    layout->addWidget(lblVersion_);
    layout->addWidget(quit, 0, Qt::AlignRight);
    setCentralWidget(central);
}

void StartupWindow::setSummary(const QString& text)
{
    // The summary's lines end in CR LF, as in the reports; a label wants plain line feeds.
    QString lines = text;
    // replace() edits the string in place, which is why it works on a copy of `text`.
    lblInstInfo_->setText(lines.replace("\r\n", "\n"));
}

QString StartupWindow::summary() const
{
    // Gives the text as shown, with plain line feeds, not the CR LF form handed to setSummary().
    return lblInstInfo_->text();
}

}  // namespace shell
