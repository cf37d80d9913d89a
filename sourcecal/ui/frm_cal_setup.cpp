/*
 * Builds the modal window whose picture, instructions and object name depend on the port about to
 * be run. The user's answer travels through the RunFlags given by the caller: OK sets
 * SetupConfirmed, while Cancel clears it and raises AbortRequested. The button handlers hold that
 * object by reference, so it must outlive the dialog.
 */
#include "sourcecal/ui/frm_cal_setup.h"

#include "shell/ui/picture.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace sourcecal {
namespace {

QPlainTextEdit* textBox(const QString& text)
{
    auto* box = new QPlainTextEdit(text);
    box->setReadOnly(true);
    // Five line heights cap the box; the longer text has three lines, counting the blank one, so
    // the rest is room for margins and frame.
    box->setMaximumHeight(box->fontMetrics().lineSpacing() * 5);
    // Wide enough for the longest line, so no instruction wraps or scrolls out of sight.
    int widest = 0;
    for (const QString& line : text.split('\n'))
        widest = std::max(widest, box->fontMetrics().horizontalAdvance(line));
    // The four extra characters cover the margins and frame, which the measured text width leaves
    // out.
    box->setMinimumWidth(widest + box->fontMetrics().averageCharWidth() * 4);
    return box;
}

}  // namespace

frmCalSetup::frmCalSetup(SetupWindow which, shell::RunFlags& flags, const std::filesystem::path& programFolder,
                         QWidget* parent)
    : QDialog(parent), cmdOK_(new QPushButton("&OK")), cmdCancel_(new QPushButton("&Cancel"))
{
    const bool inOut = which == SetupWindow::RfInOut;
    setObjectName(inOut ? "frmCalSetup1" : "FrmCalSetup2");
    setWindowTitle("Setup Instructions");
    setModal(true);
    const QString warning = "   WARNING --DO NOT USE K3201A POWER SENSOR\n   (Low Frequency Cutoff At 10 MHZ Required)";
    const QString instructions =
        inOut ? "   1. Make sure the Sensor has been zeroed and calibrated.\n\n"
                "   2. Connect the Sensor to the RF In/Out Type-N Connector."
              : "   1. Make sure the Sensor has been Zeroed and Calibrated\n\n"
                "   2. Attach the  Sensor directly to the RF OUT ONLY Connector";
    auto* picture = new QLabel;
    picture->setObjectName("img1");
    picture->setPixmap(shell::LoadPicture(
        programFolder / "Help" / (inOut ? "cal-setup-rf-in-out.svg" : "cal-setup-rf-out-only.svg"), this));
    cmdOK_->setToolTip("Continue on With Test");
    cmdCancel_->setToolTip("Go Back to Previous Screen");
    connect(cmdOK_, &QPushButton::clicked, this, [this, &flags] {
        flags.SetupConfirmed = true;
        accept();
    });
    // The flags are set on the click and not on rejection in general: Escape also rejects a
    // QDialog, but passes by this handler and leaves both flags as they were.
    connect(cmdCancel_, &QPushButton::clicked, this, [this, &flags] {
        flags.SetupConfirmed = false;
        flags.AbortRequested = true;
        reject();
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdCancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    layout->addWidget(new QLabel("Cabling Instructions"));
    layout->addWidget(textBox(warning));
    layout->addWidget(textBox(instructions));
    layout->addLayout(buttons);
}

}  // namespace sourcecal
