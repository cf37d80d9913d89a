/*
 * Builds a small start-up window with fixed title texts and one status line beneath them that the
 * caller can replace.
 */
#include "burstwise/ui/frm_splash.h"

#include <QLabel>
#include <QVBoxLayout>

namespace burstwise {

frmSplash::frmSplash(QWidget* parent) : QWidget(parent, Qt::SplashScreen), lblStatus_(new QLabel)
{
    setWindowTitle("Burstwise");
    auto* title = new QLabel("Burstwise\nT530 8PSK Source Verification");
    title->setAlignment(Qt::AlignCenter);
    QFont big = title->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    title->setFont(big);
    auto* loading = new QLabel("loading - please wait");
    loading->setAlignment(Qt::AlignCenter);
    lblStatus_->setObjectName("lblStatus");
    lblStatus_->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(loading);
    layout->addWidget(lblStatus_);
    resize(420, 200);
}

void frmSplash::setStatus(const std::string& strStatusString)
{
    lblStatus_->setText(QString::fromStdString(strStatusString));
    // setText only schedules a paint for the event loop; repaint draws the label at once, so the
    // new text shows even while the caller keeps the thread busy.
    lblStatus_->repaint();
}

}  // namespace burstwise
