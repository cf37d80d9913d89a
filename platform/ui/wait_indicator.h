#pragma once

#include "platform/clock.h"

#include <QWidget>

class QLabel;
class QProgressBar;

namespace platform {

// The program's one display of long waits: a small window over the active one that says what is
// being waited for, with a bar and the time left. It takes no input, so the windows beneath
// (their Quit, Abort, Exit) stay usable throughout.
class WaitIndicator : public QWidget, public WaitDisplay {
    Q_OBJECT
public:
    WaitIndicator();

    void waitStarted(const std::string& purpose, std::int64_t totalMs) override;
    void waitLeft(std::int64_t leftMs) override;
    void waitEnded() override;

    QLabel* lblPurpose() const { return lblPurpose_; }
    QLabel* lblLeft() const { return lblLeft_; }
    QProgressBar* prgWait() const { return prgWait_; }

    // "3:12 left".
    static QString LeftText(std::int64_t leftMs);

protected:
    // It goes with its wait: a close asked of it alone (the window system's) is refused.
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* lblPurpose_;
    QLabel* lblLeft_;
    QProgressBar* prgWait_;
    std::int64_t totalMs_ = 0;
    std::int64_t shownSeconds_ = -1;
};

}  // namespace platform
