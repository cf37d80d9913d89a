#pragma once

#include "results/run_record.h"
#include "sourcecal/calibration_record.h"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QChart;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace sourcecal {

// The last calibrations of one test set, source and port: the level error each found at 0 dB
// attenuation against frequency, one line a run, so a source drifting from one calibration to
// the next shows at a glance. Below, every verification run recorded for the test set, each of
// which can be exported as CSV for a laboratory's own system.
class frmHistory : public QWidget {
    Q_OBJECT
public:
    frmHistory(std::filesystem::path dataFolder, std::string serial, QWidget* parent = nullptr);

    // Shows the runs of a source (1, 2) and port name ("RF IN/OUT", "RF OUT ONLY").
    void showRuns(int source, const std::string& port);

    QChart* chart() const { return chart_; }
    QLabel* problems() const { return lblProblems_; }
    QTableWidget* runs() const { return tblRuns_; }
    QPushButton* cmdExport() const { return cmdExport_; }
    const std::vector<results::RunRecord>& runRecords() const { return runRecords_; }

    // Asks where the selected run's CSV goes (the suggested file name given); nothing: not
    // exported. By default the save dialog, which asks before replacing a file.
    using ExportChooser = std::function<std::optional<std::filesystem::path>(const std::string& suggested)>;
    void setExportChooser(ExportChooser chooser) { chooseExportFile_ = std::move(chooser); }

    static constexpr std::size_t kRunsShown = 5;

private:
    void reload();
    void reloadRuns();
    void exportSelected();

    std::filesystem::path dataFolder_;
    std::string serial_;
    QComboBox* cboSource_;
    QComboBox* cboPort_;
    QChart* chart_;
    QLabel* lblProblems_;
    QTableWidget* tblRuns_;
    QPushButton* cmdExport_;
    std::vector<results::RunRecord> runRecords_;
    std::vector<std::string> runErrors_;
    ExportChooser chooseExportFile_;
};

}  // namespace sourcecal
