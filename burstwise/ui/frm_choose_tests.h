#pragma once

#include "burstwise/test_options.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QPushButton;
class QLabel;
class QSlider;

namespace burstwise {

// The test options dialog: bands, tests and measurement iterations. It has no cancel button;
// closing it by its close box cancels the run rather than start one with what it happens to show.
class frmChooseTests : public QDialog {
    Q_OBJECT
public:
    frmChooseTests(const TestSelection& selection, int measIterations, QWidget* parent = nullptr);

    int result() const { return result_; }
    int numTests() const { return numTests_; }
    void setBand(int band, bool state);
    bool getBand(int band) const;
    void setTest(int test, bool state);
    bool getTest(int test) const;
    TestSelection selection() const;
    int measIterations() const;

    QCheckBox* chkBands(int band) const { return chkBands_.at(static_cast<std::size_t>(band)); }
    QCheckBox* chkTests(int test) const { return chkTests_.at(static_cast<std::size_t>(test)); }
    QSlider* slIterations() const { return slIterations_; }
    QLabel* lblIterations() const { return lblIterations_; }
    QPushButton* cmdOkay() const { return cmdOkay_; }

private:
    void runTest();

    std::array<QCheckBox*, kNumBands> chkBands_{};
    std::array<QCheckBox*, kNumTests> chkTests_{};
    QSlider* slIterations_;
    QLabel* lblIterations_;
    QPushButton* cmdOkay_;
    int result_ = 0;
    int numTests_ = 115;
};

}  // namespace burstwise
