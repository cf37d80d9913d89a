#pragma once

#include "shell/run_flags.h"
#include "sourcecal/control_panel.h"

#include <QDialog>

#include <filesystem>

class QPushButton;

namespace sourcecal {

// The cabling instructions before the runs of a port (frmCalSetup1 for RF IN/OUT, FrmCalSetup2
// for RF OUT ONLY), shown modally. OK confirms the setup; Cancel asks to end the sequence;
// closing the window by its frame changes no flag.
class frmCalSetup : public QDialog {
    Q_OBJECT
public:
    frmCalSetup(SetupWindow which, shell::RunFlags& flags, const std::filesystem::path& programFolder,
                QWidget* parent = nullptr);

    QPushButton* cmdOK() const { return cmdOK_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }

private:
    QPushButton* cmdOK_;
    QPushButton* cmdCancel_;
};

}  // namespace sourcecal
