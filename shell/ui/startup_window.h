#pragma once

#include <QMainWindow>

class QLabel;

namespace shell {

class ucStatusLabel;

// The start-up window: shows the status of the instrument search and then the test set summary.
class StartupWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit StartupWindow(QWidget* parent = nullptr);

    ucStatusLabel* statusLabel() const { return ucStatusLabel1_; }
    void setSummary(const QString& text);
    QString summary() const;

private:
    QLabel* lblVersion_;
    QLabel* lblInstInfo_;
    ucStatusLabel* ucStatusLabel1_;
};

}  // namespace shell
