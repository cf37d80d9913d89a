#pragma once

#include <QWidget>

#include <filesystem>

class QLabel;

namespace shell {

// The four help windows, each one stored picture of the documentation.
enum class HelpWindow {
    Linkwright,        // frmHelp, from the task selector
    SourceCal,         // frmHelp2, from the calibration control panel
    PowerMeterTest,    // frmHelp3, from the power meter runner
    Option003,         // frmHelp4, from the Option 003 runner
};

class frmHelp : public QWidget {
    Q_OBJECT
public:
    frmHelp(HelpWindow which, const std::filesystem::path& programFolder, QWidget* parent = nullptr);
    QLabel* picture() const { return Picture1_; }

private:
    QLabel* Picture1_;
};

// The picture file of a help window, relative to the program folder.
std::filesystem::path HelpPictureFile(HelpWindow which);

// Opens a help window without waiting for it.
frmHelp* ShowHelpWindow(HelpWindow which, const std::filesystem::path& programFolder);

}  // namespace shell
