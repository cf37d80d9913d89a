/*
 * Runs a modal set-up dialog and reports which way the user left it. The picture is set first,
 * then showText blocks in exec() until a button or a close ends it. back_ carries the answer out:
 * only the Back button sets it, so leaving with Escape returns true just as Cont does.
 */
#include "powermeter/ui/frm_setup.h"

#include "shell/ui/picture.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace powermeter {

frmSetup::frmSetup(QWidget* parent)
    : QDialog(parent),
      img1_(new QLabel),
      txt1_(new QPlainTextEdit),
      cmdBack_(new QPushButton("&Back")),
      cmdCont_(new QPushButton("&Cont"))
{
    setObjectName("frmSetup");
    setWindowTitle("Setup Instructions");
    setModal(true);
    img1_->setObjectName("img1");
    txt1_->setObjectName("txt1");
    txt1_->setReadOnly(true);
    cmdBack_->setObjectName("cmdBack");
    cmdCont_->setObjectName("cmdCont");
    cmdBack_->setToolTip("Go Back to Previous Screen");
    cmdCont_->setToolTip("Continue on With Test");
    connect(cmdBack_, &QPushButton::clicked, this, [this] {
        back_ = true;
        reject();
    });
    connect(cmdCont_, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdCont_);
    buttons->addWidget(cmdBack_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(img1_, 0, Qt::AlignHCenter);
    layout->addWidget(txt1_);
    layout->addLayout(buttons);
}

void frmSetup::setPicture(const std::filesystem::path& picture)
{
    std::filesystem::path file = picture;
    // When the named file is absent, only the extension changes: "setup.bmp" becomes "setup.svg"
    // in the same folder.
    if (!std::filesystem::exists(file))
        file.replace_extension(".svg");
    img1_->setPixmap(shell::LoadPicture(file, this));
}

bool frmSetup::showText(const std::string& text)
{
    txt1_->setPlainText(QString::fromStdString(text));
    // As many lines as the text has, so nothing needs scrolling.
    const int lines = static_cast<int>(txt1_->document()->lineCount()) + 1;
    // One spare line plus 12 pixels: a text of three lines gets four line spacings plus 12.
    txt1_->setFixedHeight(txt1_->fontMetrics().lineSpacing() * lines + 12);
    // Cleared before exec(), or a Back from an earlier showing would be returned again.
    back_ = false;
    exec();
    return !back_;
}

}  // namespace powermeter
