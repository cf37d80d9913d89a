/*
 * Builds the panel window from Qt widgets and passes its button presses to a ControlPanel, which
 * drives the window back through the view calls at the end. Calibrate, Verification, Help and the
 * activation after each showing go through one gate, so their handlers do not overlap; Quit is
 * held by that gate when it cannot run at once. The run flags and the clock are shared with the
 * runs, which is how Quit reaches a run in progress. History and certificate printing bypass the
 * gate and work from the recorded results. finish() ends the panel's use by hiding its windows and
 * emitting panelClosed.
 */
#include "sourcecal/ui/frm_control_panel.h"

#include "shell/ui/frm_help.h"
#include "shell/ui/runner_widgets.h"
#include "platform/version_text.h"
#include "sourcecal/calibration_certificate.h"
#include "sourcecal/ui/frm_cal_setup.h"
#include "sourcecal/ui/frm_history.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace sourcecal {
namespace {

// The button starts without a parent; the panel owns it once the constructor installs the layout
// holding it. The tooltip may be empty but not null, since its first character is read.
QPushButton* button(const char* name, const char* caption, const char* tooltip)
{
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    if (tooltip[0] != '\0')
        b->setToolTip(tooltip);
    return b;
}

// Fills options in caption order, so an option's index is the choice number SequenceSteps takes: 0
// first, 1 second, 2 both. Exactly three captions are needed: a fourth would write past the array,
// and chosen() reads all three.
QGroupBox* frame(const char* name, const char* title, std::array<QRadioButton*, 3>& options,
                 std::initializer_list<const char*> captions)
{
    auto* box = new QGroupBox(title);
    box->setObjectName(name);
    auto* layout = new QVBoxLayout(box);
    std::size_t i = 0;
    for (const char* caption : captions) {
        options[i] = new QRadioButton(caption);
        layout->addWidget(options[i]);
        ++i;
    }
    // Radio buttons under one parent exclude each other, so each frame holds its own choice, and
    // checking the first means there is a choice from the start.
    options[0]->setChecked(true);
    return box;
}

int chosen(const std::array<QRadioButton*, 3>& options)
{
    for (int i = 0; i < 3; ++i) {
        if (options[static_cast<std::size_t>(i)]->isChecked())
            return i;
    }
    return 0;
}

}  // namespace

frmControlPanel::frmControlPanel(ControlPanelServices services, const std::filesystem::path& programFolder,
                                 QWidget* parent)
    : QWidget(parent, Qt::Window),
      programFolder_(programFolder),
      flags_(services.runs.flags),
      clock_(services.runs.clock),
      gate_(services.runs.clock),
      cmdCal_(button("cmdCal", "&Calibrate", "Will Calibrate and Verify the Sources.")),
      cmdVerify_(button("cmdVerify", "&Verification", "Will only verify Source 1 and 2 on RF IN/OUT")),
      cmdHelp_(button("cmdHelp", "Help", "")),
      cmdQuit_(button("cmdQuit", "&Quit", "")),
      cmdHistory_(button("cmdHistory", "Histor&y...", "Shows the level errors the last calibrations found.")),
      cmdCertificate_(button("cmdCertificate", "Print Ce&rtificate...",
                             "Prints the certificate of the test set's latest calibration or verification.")),
      records_(services.runs.record),
      prompter_(services.runs.prompter),
      lblHelp_(new QLabel("Pick which port(s) and which source(s) to calibrate.")),
      txtStatus_(shell::NoteBox("txtStatus", kStatusLinesShown))
{
    setWindowTitle("Source Cal Control Panel");
    // The panel comes back at once, so the screen is never blank while the run gets to its end.
    const auto abortSteps = [this] { panel_->AbortSteps(); };
    // The callback looks up panel_ only when it is called, so both run windows can be made before
    // the panel logic exists.
    frmResults_ = std::make_unique<frmResults>(flags_, services.runs.clock, abortSteps);
    frmResults_->setObjectName("frmResults");
    frmVerify_ = std::make_unique<frmResults>(flags_, services.runs.clock, abortSteps);
    frmVerify_->setObjectName("frmVerify");

    auto* choices = new QHBoxLayout;
    choices->addWidget(frame("fra1", "RF Sources To Calibrate", optSources_,
                             {"RF Source 1 Only", "RF Source 2 Only", "Both"}));
    choices->addWidget(frame("fra2", "Ports To Calibrate", optPort_, {"RF IN/OUT", "RF OUT ONLY", "Both"}));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {cmdCal_, cmdVerify_, cmdHistory_, cmdCertificate_, cmdHelp_, cmdQuit_})
        buttons->addWidget(b);
    cmdHistory_->setEnabled(records_.has_value());
    // Stays hidden until setCertificatePrinting supplies a printer and there are records to print
    // from.
    cmdCertificate_->setVisible(false);
    auto* version = new QLabel(QString::fromStdString("Version: " + platform::ProgramVersionNumbers()));
    version->setObjectName("lblVersion");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblHelp_);
    layout->addLayout(choices);
    layout->addWidget(txtStatus_);
    layout->addLayout(buttons);
    layout->addWidget(version, 0, Qt::AlignRight);

    connect(cmdCal_, &QPushButton::clicked, this, [this] { handle([](ControlPanel& p) { p.Calibrate(); }); });
    connect(cmdVerify_, &QPushButton::clicked, this, [this] { handle([](ControlPanel& p) { p.Verification(); }); });
    connect(cmdHelp_, &QPushButton::clicked, this, [this] { handle([](ControlPanel& p) { p.Help(); }); });
    // Quit is never dropped: pressed during a run, it ends the run at its next point and is carried
    // out once the run has returned.
    connect(cmdQuit_, &QPushButton::clicked, this, [this] { quit(); });
    // Looking at the history starts nothing on the bench, so it needs no gate.
    connect(cmdHistory_, &QPushButton::clicked, this, [this] { showHistory(); });
    // Printing starts nothing on the bench either; the print dialog is modal of its own.
    connect(cmdCertificate_, &QPushButton::clicked, this, [this] { printCertificate(); });

    // What a press would start while one of its handlers runs is not offered: it would be dropped.
    gate_.onRunning([this](bool running) {
        // Quit stays enabled here, because it must still work while a handler runs.
        cmdCal_->setEnabled(!running);
        cmdVerify_->setEnabled(!running);
    });
    // Handing back to the task selector closes the panel.
    services.runs.showSelector = [this] { finish(); };
    // Everything needed from services has to be read or set before this move, showSelector
    // included. Load comes last because the logic may call back into the widgets through the view.
    panel_ = std::make_unique<ControlPanel>(*this, std::move(services));
    panel_->Load();
}

frmControlPanel::~frmControlPanel() = default;

// The handler is captured by reference, so it has to run before this returns; work that may wait,
// as in quit(), must not capture that way.
void frmControlPanel::handle(const std::function<void(ControlPanel&)>& handler)
{
    gate_.run([this, &handler] { handler(*panel_); });
}

void frmControlPanel::showHistory()
{
    if (!records_)
        return;
    if (!frmHistory_) {
        frmHistory_ = std::make_unique<frmHistory>(records_->dataFolder, records_->testSetSerial, records_->uncertainty);
        // Hands over a printer that was set before this window was first opened; later changes
        // reach it through setCertificatePrinting.
        if (certificates_ != nullptr)
            frmHistory_->setCertificatePrinting(certificates_);
    }
    // "Both" opens on the first of the two: source choices 0, 1, 2 give sources 1, 2, 1, and port
    // choice 2 gives RF IN/OUT.
    frmHistory_->showRuns(sourceChoice() == 1 ? 2 : 1, PortName(portChoice() == 1 ? kRfOutOnly : kRfInOut));
}

// Null withdraws printing: the button disappears and an open history window is told too. Only the
// pointer is kept, so the object must outlive its use here.
void frmControlPanel::setCertificatePrinting(results::CertificatePrinting* printing)
{
    certificates_ = printing;
    cmdCertificate_->setVisible(printing != nullptr && records_.has_value());
    if (frmHistory_)
        frmHistory_->setCertificatePrinting(printing);
}

void frmControlPanel::printCertificate()
{
    if (!records_ || certificates_ == nullptr)
        return;
    const std::optional<results::CertificateSubject> subject =
        LatestSourceSubject(records_->dataFolder, records_->testSetSerial);
    if (!subject) {
        prompter_.tell("Notification", "No calibration or verification of test set " + records_->testSetSerial +
                                           " has been recorded yet.");
        return;
    }
    certificates_->print(*subject);
}

void frmControlPanel::finish()
{
    // Set before anything is hidden, so an activation still queued does nothing and a later close
    // event is accepted.
    finished_ = true;
    hide();
    frmResults_->hide();
    frmVerify_->hide();
    if (frmHistory_)
        frmHistory_->hide();
    emit panelClosed();
}

void frmControlPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Every activation reads the options again; it runs once the showing handler has ended, unless
    // the panel has gone meanwhile (a Quit carried out after a run that showed it).
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!finished_ && isVisible())
                handle([](ControlPanel& p) { p.Activate(); });
        },
        Qt::QueuedConnection);
}

void frmControlPanel::closeEvent(QCloseEvent* event)
{
    if (finished_) {
        event->accept();
        return;
    }
    event->ignore();
    // The frame's close button leaves the panel as Quit does.
    quit();
}

void frmControlPanel::quit()
{
    // The abort flag is raised only while a handler runs; an idle Quit has no run to stop.
    if (gate_.running()) {
        flags_.RunAborted = true;
        // A call the run waits on is cut off, so the Quit is carried out at once.
        clock_.leaveCall();
    }
    gate_.runOrHold([this] { panel_->Quit(); });
}

void frmControlPanel::showPanel()
{
    // Showing a panel that is already visible sends no show event, so it is only raised and not
    // activated again.
    show();
    raise();
}

void frmControlPanel::hidePanel()
{
    // Hiding sends no close event, so this does not set off quit().
    hide();
}

void frmControlPanel::setCaption(const std::string& caption)
{
    setWindowTitle(QString::fromStdString(caption));
}

void frmControlPanel::setStatus(const std::string& text, bool visible)
{
    shell::ShowNote(txtStatus_, visible ? text : std::string());
}

void frmControlPanel::enableSource2Choices(bool enabled)
{
    // Disabling does not uncheck: a chosen option stays the choice until selectFirstChoices or the
    // user moves it.
    optSources_[1]->setEnabled(enabled);
    optSources_[2]->setEnabled(enabled);
}

void frmControlPanel::enableOutOnlyChoices(bool enabled)
{
    optPort_[1]->setEnabled(enabled);
    optPort_[2]->setEnabled(enabled);
}

void frmControlPanel::showOutOnlyChoices()
{
    // Changes visibility only; whether the options can be picked stays as enableOutOnlyChoices
    // left it.
    optPort_[1]->setVisible(true);
    optPort_[2]->setVisible(true);
}

void frmControlPanel::selectFirstChoices()
{
    optSources_[0]->setChecked(true);
    optPort_[0]->setChecked(true);
}

int frmControlPanel::sourceChoice() const
{
    return chosen(optSources_);
}

int frmControlPanel::portChoice() const
{
    return chosen(optPort_);
}

void frmControlPanel::showSetupWindow(SetupWindow window)
{
    frmCalSetup setup(window, flags_, programFolder_, this);
    // Blocks until the dialog closes. Its result is not used, because the answer travels in the
    // shared run flags.
    setup.exec();
}

void frmControlPanel::showHelp()
{
    shell::ShowHelpWindow(shell::HelpWindow::SourceCal, programFolder_);
}

}  // namespace sourcecal
