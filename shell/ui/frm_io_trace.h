#pragma once

#include "visa/io_trace.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;

namespace shell {

// The I/O trace, live: every VISA call the program makes appears as it happens, after the latest
// calls made before the window opened. It only reads the trace, so it may be opened and closed
// at any time, in the middle of a run too.
class frmIoTrace : public QDialog {
    Q_OBJECT
public:
    // `trace` is nothing when the settings leave the trace off; the window then says how to turn
    // it on.
    frmIoTrace(visa::IoTrace* trace, QWidget* parent = nullptr);
    ~frmIoTrace() override;

    QPlainTextEdit* lines() const { return lines_; }
    QLabel* status() const { return status_; }

private:
    void add(const std::string& line);
    void showStatus();

    visa::IoTrace* trace_;
    int listener_ = 0;
    QLabel* status_;
    QPlainTextEdit* lines_;
};

}  // namespace shell
