#pragma once

#include "platform/clock.h"
#include "platform/handler_gate.h"
#include "platform/prompter.h"
#include "results/ui/uc_printer.h"

#include <QDialog>

#include <array>
#include <filesystem>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace results {

// Shows one saved report, and prints, deletes or converts it. Its handlers run through a gate
// (the conversion waits two seconds with events running), so a second press does nothing and a
// close asked for meanwhile waits for the handler to end.
class frmViewer : public QDialog {
    Q_OBJECT
public:
    struct Services {
        platform::Prompter& prompter;
        platform::Clock& clock;
        platform::PrinterChooser printerChooser;
        std::function<void()> refreshFileList;  // rebuilds the file selector's list
    };

    // `entry` is the list entry: the file name, with a star when it has been converted.
    frmViewer(Services services, std::filesystem::path dataFolder, const std::string& entry, QWidget* parent = nullptr);

    QPushButton* cmd(int index) const { return cmd_[static_cast<std::size_t>(index)]; }
    QPlainTextEdit* txtResult() const { return txtResult_; }
    QLabel* lblFile() const { return lblFile_; }
    QLabel* lblDone() const { return lblDone_; }
    bool loaded() const { return loaded_; }

    // Every way the dialog closes (Back, Escape, the window's close button) comes here.
    void done(int result) override;

private:
    void print();
    void deleteReport();
    void convert();

    Services services_;
    platform::HandlerGate gate_;
    std::filesystem::path dataFolder_;
    std::string name_;
    std::string reportText_;
    bool loaded_ = false;
    QLabel* lblFile_;
    QPlainTextEdit* txtResult_;
    std::array<QPushButton*, 4> cmd_{};
    QLabel* lblDone_;
    ucPrinter* ucPrinter1_;
};

}  // namespace results
