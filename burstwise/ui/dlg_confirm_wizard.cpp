/*
 * Leads the user through the wizard's steps in one dialog whose texts are swapped in place. next()
 * moves showStep on from step to step and, at the last one, fills outcome_ and accepts. Meanwhile
 * eventFilter passes key presses and releases to shift_, which next() reads to learn whether the
 * options are wanted.
 */
#include "burstwise/ui/dlg_confirm_wizard.h"

#include "platform/version_text.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace burstwise {
namespace {

// The modifiers held once the event has happened: Qt reports a modifier key's own press or
// release differently on different platforms, so the key itself decides.
Modifiers heldAfter(const QKeyEvent& event)
{
    const bool down = event.type() == QEvent::KeyPress;
    Modifiers held{event.modifiers().testFlag(Qt::ShiftModifier), event.modifiers().testFlag(Qt::ControlModifier),
                   event.modifiers().testFlag(Qt::AltModifier)};
    // Releasing Shift while Control is held gives shift false and control true, whatever the
    // event's own modifiers say about Shift.
    if (event.key() == Qt::Key_Shift)
        held.shift = down;
    if (event.key() == Qt::Key_Control)
        held.control = down;
    if (event.key() == Qt::Key_Alt)
        held.alt = down;
    return held;
}

}  // namespace

dlgConfirmWizard::dlgConfirmWizard(QWidget* parent)
    : QDialog(parent),
      lblTitle_(new QLabel),
      lblText_(new QLabel),
      lblVersion_(new QLabel(QString::fromStdString("Version: " + platform::ProgramVersionText()))),
      lblSerialNumber_(new QLabel),
      btnNext_(new QPushButton),
      btnCancel_(new QPushButton("Cancel"))
{
    setObjectName("dlgConfirmWizard");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* product = new QLabel("T530 8PSK Source Verification");
    QFont big = product->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    product->setFont(big);
    layout->addWidget(product);
    auto* frame = new QGroupBox;
    auto* frameLayout = new QVBoxLayout(frame);
    lblTitle_->setObjectName("lblTitle");
    QFont bold = lblTitle_->font();
    bold.setBold(true);
    lblTitle_->setFont(bold);
    lblText_->setObjectName("lblText");
    lblText_->setWordWrap(true);
    lblText_->setMinimumSize(420, 160);
    lblText_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    frameLayout->addWidget(lblTitle_);
    frameLayout->addWidget(lblText_);
    layout->addWidget(frame);
    layout->addWidget(new QLabel("This program verifies T530 Instruments, after installation of EGPRS hardware."));
    lblVersion_->setObjectName("lblVersion");
    lblSerialNumber_->setObjectName("lblSerialNumber");
    layout->addWidget(lblVersion_);
    layout->addWidget(lblSerialNumber_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnNext_->setObjectName("btnNext");
    btnCancel_->setObjectName("btnCancel");
    buttons->addWidget(btnNext_);
    buttons->addWidget(btnCancel_);
    layout->addLayout(buttons);
    btnNext_->setDefault(true);
    btnNext_->setAutoDefault(true);
    // In a QDialog an auto-default button becomes the default while it has the focus; with this
    // off, Enter still means Next there.
    btnCancel_->setAutoDefault(false);

    connect(btnNext_, &QPushButton::clicked, this, [this] { next(); });
    // Cancel, Esc and the close box end the wizard without "Go!".
    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Has to come after the layouts have made the widgets children of the dialog. A widget added
    // later would need the filter installed separately.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    installEventFilter(this);
    showStep(1);
}

void dlgConfirmWizard::setSerialNumber(const std::string& num)
{
    lblSerialNumber_->setText(QString::fromStdString("Serial Number: " + num));
}

// Only watches: the event goes on to the base class, so no key is swallowed. A key that a control
// leaves unhandled passes here again for its parent, which gives the same state a second time.
bool dlgConfirmWizard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress)
        shift_.keyDown(heldAfter(static_cast<const QKeyEvent&>(*event)));
    else if (event->type() == QEvent::KeyRelease)
        shift_.keyUp(heldAfter(static_cast<const QKeyEvent&>(*event)));
    return QDialog::eventFilter(watched, event);
}

void dlgConfirmWizard::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // With the focus on Next, the wizard can be gone through by keyboard alone.
    btnNext_->setFocus();
}

void dlgConfirmWizard::showStep(int step)
{
    step_ = step;
    const WizardStep s = WizardStepAt(step);
    setWindowTitle(QString::fromStdString(s.caption));
    lblTitle_->setText(QString::fromStdString(s.title));
    lblText_->setText(QString::fromStdString(s.text).replace("\r\n", "\n"));
    btnNext_->setText(QString::fromStdString(s.nextCaption));
}

void dlgConfirmWizard::next()
{
    // With three steps, the clicks on steps 1 and 2 show steps 2 and 3, and the click on step 3
    // ends the wizard.
    if (step_ < kWizardSteps) {
        showStep(step_ + 1);
        return;
    }
    // Set nowhere else, so a wizard cancelled at any step keeps the initial outcome. It has to be
    // filled before accept() lets the caller go on.
    outcome_ = {true, shift_.shiftDown()};
    accept();
}

}  // namespace burstwise
