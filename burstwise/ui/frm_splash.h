#pragma once

#include <QWidget>

#include <string>

class QLabel;

namespace burstwise {

// The window shown while Burstwise starts and searches the bus.
class frmSplash : public QWidget {
    Q_OBJECT
public:
    explicit frmSplash(QWidget* parent = nullptr);
    void setStatus(const std::string& strStatusString);
    QLabel* lblStatus() const { return lblStatus_; }

private:
    QLabel* lblStatus_;
};

}  // namespace burstwise
