#pragma once

#include "burstwise/setup_wizard.h"

#include <QDialog>

#include <string>

class QLabel;
class QPushButton;

namespace burstwise {

// The three-step setup wizard shown before a run. "Go!" with Shift held asks for the test
// options; the window sees every key before its controls, so Shift is read as the user holds it
// at the moment of the press.
class dlgConfirmWizard : public QDialog {
    Q_OBJECT
public:
    explicit dlgConfirmWizard(QWidget* parent = nullptr);

    void setSerialNumber(const std::string& num);
    bool OkayPressed() const { return outcome_.okayPressed; }
    bool shiftHeld() const { return outcome_.shiftHeld; }
    WizardOutcome outcome() const { return outcome_; }

    QPushButton* btnNext() const { return btnNext_; }
    QPushButton* btnCancel() const { return btnCancel_; }
    QLabel* lblTitle() const { return lblTitle_; }
    QLabel* lblText() const { return lblText_; }
    QLabel* lblVersion() const { return lblVersion_; }
    QLabel* lblSerialNumber() const { return lblSerialNumber_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showStep(int step);
    void next();

    int step_ = 1;
    ShiftTracker shift_;
    WizardOutcome outcome_;
    QLabel* lblTitle_;
    QLabel* lblText_;
    QLabel* lblVersion_;
    QLabel* lblSerialNumber_;
    QPushButton* btnNext_;
    QPushButton* btnCancel_;
};

}  // namespace burstwise
