/*
 * Shows one help picture in a scrolling window of its own. entryOf() maps the chosen window to its
 * object name, title and picture file; the constructor loads that file from the Help folder under
 * the program folder, or puts a message with the path in its place.
 */
#include "shell/ui/frm_help.h"

#include "shell/ui/picture.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace shell {
namespace {

struct HelpEntry {
    const char* objectName;
    const char* caption;
    const char* picture;
};

HelpEntry entryOf(HelpWindow which)
{
    switch (which) {
    case HelpWindow::Linkwright:
        return {"frmHelp", "Help", "linkwright.svg"};
    case HelpWindow::SourceCal:
        return {"frmHelp2", "Source Cal Help", "source-cal.svg"};
    case HelpWindow::PowerMeterTest:
        return {"frmHelp3", "Power Meter Test Help", "power-meter-test.svg"};
    case HelpWindow::Option003:
        return {"frmHelp4", "Option 003 Help", "option003.svg"};
    }
    // Reached just for a value outside the enum, which gets the general help.
    return {"frmHelp", "Help", "linkwright.svg"};
}

}  // namespace

std::filesystem::path HelpPictureFile(HelpWindow which)
{
    return std::filesystem::path("Help") / entryOf(which).picture;
}

frmHelp::frmHelp(HelpWindow which, const std::filesystem::path& programFolder, QWidget* parent)
    : QWidget(parent, Qt::Window), Picture1_(new QLabel)
{
    const HelpEntry entry = entryOf(which);
    setObjectName(entry.objectName);
    setWindowTitle(entry.caption);
    Picture1_->setObjectName("Picture1");
    const std::filesystem::path file = programFolder / HelpPictureFile(which);
    const QPixmap pixmap = LoadPicture(file, this);
    if (pixmap.isNull())
        Picture1_->setText(QString::fromStdString("The help picture " + file.string() + " is missing."));
    else
        Picture1_->setPixmap(pixmap);

    auto* scroll = new QScrollArea;
    scroll->setWidget(Picture1_);
    // The label keeps the picture's full size, and scroll bars appear when the window is smaller.
    scroll->setWidgetResizable(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    const QSize wanted = Picture1_->sizeHint() + QSize(4, 4);
    // Each side is capped on its own: a 1200 by 600 picture wants 1204 by 604 and gets 1000 by
    // 604.
    resize(wanted.boundedTo(QSize(1000, 760)));
}

frmHelp* ShowHelpWindow(HelpWindow which, const std::filesystem::path& programFolder)
{
    auto* help = new frmHelp(which, programFolder);
    // Closing deletes the window, so a caller must not use the returned pointer after that. Each
    // call opens a new window.
    help->setAttribute(Qt::WA_DeleteOnClose);
    help->show();
    return help;
}

}  // namespace shell
