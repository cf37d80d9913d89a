#pragma once

#include "results/run_record.h"
#include "results/ui/certificate_printing.h"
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
// the next shows at a glance. Below, every calibration and verification run recorded for the
// test set: any of them exports as CSV for a laboratory's own system and prints as a certificate,
// and the list shows the certificates each has been given.
class frmHistory : public QWidget {
    Q_OBJECT
public:
    // `uncertainty`: the budget of records made before each kept its own, for their export.
    frmHistory(std::filesystem::path dataFolder, std::string serial, platform::UncertaintySettings uncertainty = {},
               QWidget* parent = nullptr);

    // Shows the runs of a source (1, 2) and port name ("RF IN/OUT", "RF OUT ONLY").
    void showRuns(int source, const std::string& port);

    QChart* chart() const { return chart_; }
    QLabel* problems() const { return lblProblems_; }
    QTableWidget* runs() const { return tblRuns_; }
    QPushButton* cmdExport() const { return cmdExport_; }
    QPushButton* cmdCertificate() const { return cmdCertificate_; }
    const std::vector<results::RunRecord>& runRecords() const { return runRecords_; }

    // The program session's certificate printing; without it there is no "Print Certificate...".
    void setCertificatePrinting(results::CertificatePrinting* printing);

    // Asks where the selected run's CSV goes (the suggested file name given); nothing: not
    // exported. By default the save dialog, which asks before replacing a file.
    using ExportChooser = std::function<std::optional<std::filesystem::path>(const std::string& suggested)>;
    void setExportChooser(ExportChooser chooser) { chooseExportFile_ = std::move(chooser); }

    static constexpr std::size_t kRunsShown = 5;

private:
    // The chart of the source and port chosen, from the records read last.
    void reload();
    // Reads every record of the test set again and lists them, then the chart.
    void reloadRuns();
    // The calibration or run record of the selected row; its index in calibrations_ or runRecords_.
    struct Listed {
        bool calibration = false;
        std::size_t index = 0;
    };
    std::optional<Listed> selected() const;
    results::CertificateSubject subject(const Listed& row) const;
    std::string runKey(const Listed& row) const;
    void exportSelected();
    void printSelected();

    std::filesystem::path dataFolder_;
    std::string serial_;
    platform::UncertaintySettings uncertainty_;
    QComboBox* cboSource_;
    QComboBox* cboPort_;
    QChart* chart_;
    QLabel* lblProblems_;
    QTableWidget* tblRuns_;
    QPushButton* cmdExport_;
    QPushButton* cmdCertificate_;
    results::CertificatePrinting* printing_ = nullptr;
    results::CertificateRegister register_;
    std::vector<CalibrationRecord> calibrations_;
    std::vector<results::RunRecord> runRecords_;
    std::vector<Listed> listed_;  // the table's rows, newest first
    std::vector<std::string> recordErrors_;  // every record of the test set that could not be read
    ExportChooser chooseExportFile_;
};

}  // namespace sourcecal
