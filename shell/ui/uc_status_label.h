#pragma once

#include "shell/status_states.h"

#include <QWidget>

class QLabel;

namespace shell {

// The status line control: one line of coloured text showing the state of its window.
class ucStatusLabel : public QWidget {
    Q_OBJECT
public:
    explicit ucStatusLabel(QWidget* parent = nullptr);

    void setCaption(const QString& caption);
    void setStatus(long state);
    long status() const { return line_.status(); }
    // How the last run ended, after the state's text until it is set again ("" takes it away).
    void setRunEnd(const QString& runEnd);

    QLabel* lblStatus() const { return lblStatus_; }

private:
    void redraw();

    StatusLine line_;
    QLabel* lblStatus_;
};

}  // namespace shell
