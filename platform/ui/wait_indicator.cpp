#include "platform/ui/wait_indicator.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace platform {
namespace {

// Whole seconds left, rounded up: the last second reads "0:01" until the wait is over.
std::int64_t secondsLeft(std::int64_t leftMs)
{
    // 1 to 1000 ms give 1 and 1001 ms gives 2; a negative time counts as 0.
    return (std::max<std::int64_t>(leftMs, 0) + 999) / 1000;
}

}  // namespace

WaitIndicator::WaitIndicator()
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint),
      lblPurpose_(new QLabel),
      lblLeft_(new QLabel),
      prgWait_(new QProgressBar)
{
    setObjectName("WaitIndicator");
    setWindowTitle("Please wait");
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(this);
    lblPurpose_->setWordWrap(true);
    lblPurpose_->setMinimumWidth(360);
    prgWait_->setTextVisible(false);
    layout->addWidget(lblPurpose_);
    layout->addWidget(prgWait_);
    layout->addWidget(lblLeft_);
}

QString WaitIndicator::LeftText(std::int64_t leftMs)
{
    const std::int64_t seconds = secondsLeft(leftMs);
    return QString("%1:%2 left").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar('0'));
}

void WaitIndicator::waitStarted(const std::string& purpose, std::int64_t totalMs)
{
    totalMs_ = std::max<std::int64_t>(totalMs, 1);
    shownSeconds_ = -1;
    lblPurpose_->setText(QString::fromStdString(purpose));
    prgWait_->setRange(0, static_cast<int>(std::min<std::int64_t>(totalMs_, 1 << 30)));
    waitLeft(totalMs);
    adjustSize();
    // Over the window the engineer works in; with none active (between windows), amid the screen.
    const QWidget* over = QApplication::activeWindow();
    const QRect area = over != nullptr && over != this ? over->geometry() : screen()->availableGeometry();
    move(area.center() - rect().center());
    show();
}

void WaitIndicator::waitLeft(std::int64_t leftMs)
{
    const std::int64_t seconds = secondsLeft(leftMs);
    // Calls within the same whole second change nothing on the window.
    if (seconds == shownSeconds_)
        return;
    shownSeconds_ = seconds;
    // The bar shows the time gone: with 10000 ms in total and 2500 left it stands at 7500.
    prgWait_->setValue(static_cast<int>(std::min(totalMs_ - std::clamp<std::int64_t>(leftMs, 0, totalMs_), std::int64_t{1} << 30)));
    lblLeft_->setText(LeftText(leftMs));
}

void WaitIndicator::waitEnded()
{
    hide();
}

void WaitIndicator::closeEvent(QCloseEvent* event)
{
    // An accepted close would hide the window in the middle of its wait; hide() does not come
    // through here.
    event->ignore();
}

}  // namespace platform
