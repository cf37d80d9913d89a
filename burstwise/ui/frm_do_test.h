#pragma once

#include "burstwise/test_sequence.h"
#include "platform/clock.h"
#include "platform/handler_gate.h"
#include "platform/prompter.h"
#include "platform/ui/print_dialog.h"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QPrinter;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace burstwise {

// Asks where the results go, starting from the file proposed: the file or printer chosen,
// nothing after Cancel.
using ResultsSaveAsker = std::function<std::optional<std::filesystem::path>(const std::filesystem::path& proposed)>;
using ResultsPrinterChooser = std::function<std::unique_ptr<QPrinter>(const std::filesystem::path& proposedPdf)>;

struct TestWindowServices {
    platform::Prompter& prompter;
    platform::Clock& clock;
    // Empty: the print dialog over the window.
    ResultsPrinterChooser printerChooser;
    // Empty: the window's own ResultsSaveDialog.
    ResultsSaveAsker askSaveFile;
    // Prints the certificate of the run just made; empty: no "Print Certificate..." button.
    std::function<void()> printCertificate{};
    // Where the save and print dialogs start: the user's data folder, where both programs keep
    // their reports and records; made when a dialog needs it.
    std::filesystem::path dataFolder{};
};

// The save dialog of the results: the filters and questions of a results file.
ResultsSaveAsker ResultsSaveDialog(QWidget* parent);

// The test window (frmDoTest): shows the run of a TestSequence and keeps its results for saving
// and printing until E&xit. The run and the buttons that wait go through the window's gate. E&xit
// or the close box in the middle of the run first ask whether to end it; confirmed, the program
// ends at the run's next wait, the run recorded as incomplete, after which the start-up still puts
// the corrections back.
class frmDoTest : public QWidget, public TestWindowView {
    Q_OBJECT
public:
    explicit frmDoTest(TestWindowServices services, QWidget* parent = nullptr);

    // Runs the sequence's runTest through the gate; nothing when it ended the program.
    std::optional<RunOutcome> run(TestSequence& sequence);

    // TestWindowView
    void showTestStatus(const std::string& text) override;
    void showMainPower(const std::string& text) override;
    void showOffsetPowers(const std::string& offset1, const std::string& offset2) override;
    void showSerialNumber(const std::string& serialNumber) override;
    void showBand(const std::string& name) override;
    void enableBandLabels() override;
    void enableResultButtons(bool enabled) override;
    void setProgressMaximum(int maximum) override;
    void setProgress(int value) override;
    void showGrid(const ResultsGrid& grid) override;
    void showVerdict(bool pass) override;
    void showRunEnd(const std::string& text) override;
    WizardOutcome showSetupWizard(const std::string& serialNumber) override;
    bool showTestOptions(TestSelection& selection, MeasurementSettings& settings) override;

    QLabel* lblSerialNumber() const { return lblSerialNumber_; }
    QLabel* lblBandName() const { return lblBandName_; }
    QLabel* lblBand() const { return lblBand_; }
    QLabel* lblTestName() const { return lblTestName_; }
    QLabel* lblTestStatus() const { return lblTestStatus_; }
    QLabel* lblPassFail() const { return lblPassFail_; }
    // Under the verdict: how the run ended, where its record went and whether the results were saved.
    QLabel* lblRunEnd() const { return lblRunEnd_; }
    QProgressBar* prgMeasurement() const { return prgMeasurement_; }
    QTableWidget* grdResults() const { return grdResults_; }
    QPushButton* cmdSaveResults() const { return cmdSaveResults_; }
    QPushButton* cmdPrintResults() const { return cmdPrintResults_; }
    QPushButton* cmdPrintCertificate() const { return cmdPrintCertificate_; }
    QPushButton* cmdExit() const { return cmdExit_; }

    static constexpr const char* kEndRunQuestion =
        "The verification is still running. End it now and leave Burstwise?\r\n\r\nWhat has been measured so far "
        "is kept as an INCOMPLETE record; the test set's corrections are put back.";

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void saveResults();
    void printResults();
    void exitClicked();
    // True when the window may go: no run is under way, the program is ending already, or the
    // engineer confirmed ending the run.
    bool runMayEnd();
    // In the data folder, the run's file name with `extension`.
    std::filesystem::path proposedFile(const char* extension) const;

    TestWindowServices services_;
    platform::HandlerGate gate_;
    TestSequence* sequence_ = nullptr;
    bool runUnderway_ = false;  // runTest is in the gate (the gate also holds the dialogs after it)
    QLabel* lblSerialNumber_;
    QLabel* lblBandName_;
    QLabel* lblBand_;
    QLabel* lblTestName_;
    QLabel* lblTestStatus_;
    QLabel* lblMainPower_;
    QLabel* lblOffset1Power_;
    QLabel* lblOffset2Power_;
    QProgressBar* prgMeasurement_;
    QTableWidget* grdResults_;
    QPushButton* cmdSaveResults_;
    QPushButton* cmdPrintResults_;
    QPushButton* cmdPrintCertificate_;
    QPushButton* cmdExit_;
    QLabel* lblPassFail_;
    QLabel* lblRunEnd_;
};

}  // namespace burstwise
