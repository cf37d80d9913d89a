#pragma once

#include "sourcecal/calibration_record.h"

#include <QWidget>

#include <filesystem>
#include <string>

class QChart;
class QComboBox;
class QLabel;

namespace sourcecal {

// The last calibrations of one test set, source and port: the level error each found at 0 dB
// attenuation against frequency, one line a run, so a source drifting from one calibration to
// the next shows at a glance.
class frmHistory : public QWidget {
    Q_OBJECT
public:
    frmHistory(std::filesystem::path dataFolder, std::string serial, QWidget* parent = nullptr);

    // Shows the runs of a source (1, 2) and port name ("RF IN/OUT", "RF OUT ONLY").
    void showRuns(int source, const std::string& port);

    QChart* chart() const { return chart_; }
    QLabel* problems() const { return lblProblems_; }

    static constexpr std::size_t kRunsShown = 5;

private:
    void reload();

    std::filesystem::path dataFolder_;
    std::string serial_;
    QComboBox* cboSource_;
    QComboBox* cboPort_;
    QChart* chart_;
    QLabel* lblProblems_;
};

}  // namespace sourcecal
