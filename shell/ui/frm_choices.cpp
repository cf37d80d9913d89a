/*
 * Builds the task selector window and links it with its controller in both directions. Most clicks
 * go through forward(), where the gate admits one controller handler at a time and drops the
 * others; quitting, help, about and the trace bypass it so that they work during a wait. The
 * controller answers through the SelectorView overrides, which update the widgets or open and hide
 * windows. attach() has to come before start(), as without a controller start() does nothing.
 */
#include "shell/ui/frm_choices.h"

#include "shell/choices_controller.h"
#include "shell/ui/frm_about.h"
#include "shell/ui/frm_help.h"
#include "shell/ui/frm_io_trace.h"
#include "shell/ui/runner_widgets.h"
#include "shell/ui/uc_status_label.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace shell {
namespace {

QPushButton* button(const char* objectName, const char* caption, const char* tooltip)
{
    auto* b = new QPushButton(caption);
    b->setObjectName(objectName);
    b->setToolTip(tooltip);
    return b;
}

}  // namespace

frmChoices::frmChoices(std::filesystem::path programFolder, std::filesystem::path dataFolder, platform::Clock& clock,
                       QWidget* parent)
    : QMainWindow(parent),
      programFolder_(std::move(programFolder)),
      dataFolder_(std::move(dataFolder)),
      gate_(clock),
      cmdBegin_(button("cmdBegin", "Begin Testing", "Run the selected test(s).")),
      cmdRegister_(button("cmdRegister", "Query Instrument", "Recollect Instrument Information.")),
      cmdResultsChoices_(button("cmdResultsChoices", "Results", "Manages the saved results files")),
      cmdQuitChoices_(button("cmdQuitChoices", "Quit", "")),
      lblChoices_(new QLabel("What has been done to the instrument?  OR   Select what tests to run. ")),
      lblVersion_(new QLabel("Version:")),
      lblInstInfo_(new QLabel),
      txtRunEnds_(NoteBox("txtRunEnds", kRunEndLinesShown)),
      ucStatusLabel1_(new ucStatusLabel)
{
    setWindowTitle("Select Action");
    lblChoices_->setObjectName("lblChoices");
    lblVersion_->setObjectName("lblVersion");
    lblInstInfo_->setObjectName("lblInstInfo");
    lblInstInfo_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblInstInfo_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // Reserves five lines, so that a short or empty summary does not make the controls below it
    // jump.
    lblInstInfo_->setMinimumHeight(lblInstInfo_->fontMetrics().lineSpacing() * 5);
    // A line naming a long command wraps rather than running out of the window.
    lblInstInfo_->setWordWrap(true);
    ucStatusLabel1_->setObjectName("ucStatusLabel1");

    // Each ChoiceBox needs an entry in this table: one without it keeps a null pointer in boxes_,
    // which box() hands out unchecked.
    for (const ChoiceBoxText& text : ChoiceBoxTexts()) {
        auto* check = new QCheckBox(QString::fromUtf8(text.caption.data(), static_cast<qsizetype>(text.caption.size())));
        check->setObjectName(QString::fromUtf8(text.name.data(), static_cast<qsizetype>(text.name.size())));
        if (!text.tooltip.empty())
            check->setToolTip(QString::fromUtf8(text.tooltip.data(), static_cast<qsizetype>(text.tooltip.size())));
        // The lambda outlives the loop, so it captures this copy and not the loop's reference.
        const ChoiceBox which = text.box;
        // The clicked signal comes from the user alone. The toggled signal would also fire when
        // showBox sets the tick, and would send the controller's own change back to it as a click.
        connect(check, &QCheckBox::clicked, this, [this, which](bool checked) {
            // A click dropped during a wait has still toggled the box on screen: put it back.
            if (!forward([&](ChoicesController& c) { c.BoxClicked(which, checked ? 1 : 0); }) && controller_ != nullptr)
                showBox(which, controller_->rules().value(which));
        });
        boxes_[static_cast<std::size_t>(which)] = check;
    }
    // Stays off until the controller offers it through enableBox.
    box(ChoiceBox::SelfDiag)->setEnabled(false);

    connect(cmdBegin_, &QPushButton::clicked, this, [this] { forward([](ChoicesController& c) { c.BeginTesting(); }); });
    // Only the red face, at once: through the gate it would take the button away under the mouse.
    // (While a handler runs the button is not offered.)
    connect(cmdRegister_, &QPushButton::pressed, this, [this] {
        if (controller_ != nullptr)
            controller_->QueryInstrumentPressed();
    });
    connect(cmdRegister_, &QPushButton::clicked, this,
            [this] { forward([](ChoicesController& c) { c.QueryInstrument(); }); });
    connect(cmdResultsChoices_, &QPushButton::clicked, this, [this] { forward([](ChoicesController& c) { c.Results(); }); });
    connect(cmdQuitChoices_, &QPushButton::clicked, this, [this] {
        if (controller_ != nullptr)
            controller_->Quit();
    });

    // The frames take their boxes through box(), so they can only be built after the loop above.
    auto* frames = new QHBoxLayout;
    frames->addWidget(buildFrame("Choices", "What was Done to the Instrument",
                                 {ChoiceBox::RFIO, ChoiceBox::Vector1, ChoiceBox::Vector2, ChoiceBox::Atten1,
                                  ChoiceBox::Atten2, ChoiceBox::Option002, ChoiceBox::Option003, ChoiceBox::Edge}));
    frames->addWidget(buildFrame("PerformATest", "Perform A Test",
                                 {ChoiceBox::SrcCal, ChoiceBox::PwrMeterVerify, ChoiceBox::SelfDiag,
                                  ChoiceBox::Option003Test, ChoiceBox::EdgeTest, ChoiceBox::Benchproof}));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdBegin_);
    buttons->addWidget(cmdRegister_);
    buttons->addWidget(cmdResultsChoices_);
    buttons->addStretch();
    buttons->addWidget(cmdQuitChoices_);

    auto* footer = new QHBoxLayout;
    footer->addWidget(ucStatusLabel1_);
    footer->addStretch();
    footer->addWidget(lblVersion_);

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(lblChoices_);
    layout->addLayout(frames);
    layout->addWidget(lblInstInfo_);
    layout->addWidget(txtRunEnds_);
    layout->addLayout(buttons);
    layout->addLayout(footer);
    setCentralWidget(central);
    buildMenus();
    // Set up last because the callback uses both frames, the buttons and the menu actions without
    // checking them for null.
    gate_.onRunning([this](bool running) { offerWhileRunning(running); });
}

QWidget* frmChoices::buildFrame(const char* objectName, const char* title, std::initializer_list<ChoiceBox> members)
{
    auto* frame = new QGroupBox(title);
    // The first call fills slot 0 and the next one slot 1. A third frame would replace the second
    // here and leave it enabled while a handler runs, so frames_ has to grow along with the calls.
    frames_[frames_[0] == nullptr ? 0 : 1] = frame;
    frame->setObjectName(objectName);
    auto* layout = new QVBoxLayout(frame);
    for (ChoiceBox member : members)
        layout->addWidget(box(member));
    // Keeps the boxes together at the top: the frames stand side by side with eight and six boxes,
    // and the shorter one would otherwise spread its boxes out.
    layout->addStretch();
    return frame;
}

void frmChoices::buildMenus()
{
    QMenu* file = menuBar()->addMenu("&File");
    QAction* diag = file->addAction("&Diag Self Test");
    diag->setObjectName("munDiagTest");
    connect(diag, &QAction::triggered, this, [this] { forward([](ChoicesController& c) { c.DiagSelfTest(); }); });
    // Not through the gate: it only reads the trace, and is most wanted while a run waits.
    QAction* trace = file->addAction("&I/O Trace...");
    trace->setObjectName("mnuIoTrace");
    connect(trace, &QAction::triggered, this, &frmChoices::showIoTrace);
    QAction* exitAction = file->addAction("E&xit");
    exitAction->setObjectName("mnuExit");
    connect(exitAction, &QAction::triggered, this, [this] {
        if (controller_ != nullptr)
            controller_->Quit();
    });

    QMenu* help = menuBar()->addMenu("&Help");
    QAction* documents = help->addAction("&Linkwright Doc");
    documents->setObjectName("mnuDocuments");
    // The help and the about box wait for nothing: they need no gate, and are there during waits.
    connect(documents, &QAction::triggered, this, [this] {
        if (controller_ != nullptr)
            controller_->LinkwrightDoc();
    });
    QAction* about = help->addAction("&About");
    about->setObjectName("mnuAbout");
    connect(about, &QAction::triggered, this, [this] {
        if (controller_ != nullptr)
            controller_->About();
    });
    // The one menu action that goes through the gate, and so the one to grey out during a handler.
    // An action added with forward() belongs in this list too.
    waitingControls_ = {diag};
}

// Disabling the frames instead of the single boxes preserves what enableBox decided: Qt greys out
// the children with their frame, and when the frame returns, a box that was turned off by itself
// stays off. The Quit button is left out because it has to work during a wait.
void frmChoices::offerWhileRunning(bool running)
{
    // What goes through the gate would be dropped while a handler runs: it is not offered then.
    for (QWidget* control : std::initializer_list<QWidget*>{frames_[0], frames_[1], cmdBegin_, cmdRegister_,
                                                            cmdResultsChoices_})
        control->setEnabled(!running);
    for (QAction* action : waitingControls_)
        action->setEnabled(!running);
}

// Runs an event handler of the controller through the window's gate; false when it was dropped
// because another handler of the window is running.
template <typename Handler>
bool frmChoices::forward(Handler handler)
{
    // False therefore has two meanings, a missing controller or a dropped call. The check box
    // handler tests controller_ again for this reason before it reads the rules.
    if (controller_ == nullptr)
        return false;
    return gate_.run([this, &handler] { handler(*controller_); });
}

void frmChoices::showIoTrace()
{
    // Built at the first request with the trace known at that moment, so setIoTrace has to be
    // called earlier; a later call does not reach the window. Later requests reuse the same
    // window, which this one owns as its parent.
    if (traceWindow_ == nullptr)
        traceWindow_ = new frmIoTrace(ioTrace_, this);
    // For a window already open, show() changes nothing; the two calls after it bring it forward
    // and give it the keyboard.
    traceWindow_->show();
    traceWindow_->raise();
    traceWindow_->activateWindow();
}

void frmChoices::start()
{
    // Start-up takes the gate like a click does, so clicks made while it waits are dropped and do
    // not run in the middle of it.
    forward([](ChoicesController& c) { c.Start(); });
}

void frmChoices::closeEvent(QCloseEvent* event)
{
    // The selector's close box ends the program, as Quit does: at once, from inside any wait.
    if (controller_ != nullptr)
        controller_->Quit();
    QMainWindow::closeEvent(event);
}

void frmChoices::showBox(ChoiceBox which, int value)
{
    // Only 1 ticks the box; another value clears it.
    box(which)->setChecked(value == 1);
}

void frmChoices::enableBox(ChoiceBox which, bool enabled)
{
    box(which)->setEnabled(enabled);
}

void frmChoices::showSummary(const std::string& text)
{
    // The summary's lines end in CR LF, as in the reports; a label wants plain line feeds.
    QString lines = QString::fromStdString(text);
    lblInstInfo_->setText(lines.replace("\r\n", "\n"));
}

void frmChoices::showVersion(const std::string& text)
{
    lblVersion_->setText(QString::fromStdString(text));
}

void frmChoices::setStatusCaption(const std::string& caption)
{
    ucStatusLabel1_->setCaption(QString::fromStdString(caption));
}

void frmChoices::setStatusState(long state)
{
    ucStatusLabel1_->setStatus(state);
}

void frmChoices::setRegisterCaption(const std::string& caption)
{
    cmdRegister_->setText(QString::fromStdString(caption));
}

void frmChoices::setRegisterRed(bool red)
{
    // The empty style sheet gives the button back its normal look.
    cmdRegister_->setStyleSheet(red ? "background-color: rgb(255, 0, 0);" : "");
}

void frmChoices::showRunEnds(const std::string& text)
{
    ShowNote(txtRunEnds_, text);
}

void frmChoices::showWindow()
{
    show();
    raise();
    activateWindow();
}

void frmChoices::hideWindow()
{
    hide();
}

void frmChoices::openHelp()
{
    ShowHelpWindow(HelpWindow::Linkwright, programFolder_);
}

void frmChoices::openAbout()
{
    ShowAboutBox(programFolder_, dataFolder_);
}

void frmChoices::quitProgram()
{
    // Hiding sends no close event, whereas close() would come back through closeEvent and call the
    // controller's Quit again.
    hide();
}

}  // namespace shell
