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

    QLabel* lblStatus() const { return lblStatus_; }

private:
    StatusLine line_;
    QLabel* lblStatus_;
};

}  // namespace shell
