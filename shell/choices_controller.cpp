/*
 * Turns the task selector's buttons and box changes into instrument checks, task runs and text for
 * the view. Start loads the window and activates it. BeginTesting and the install question hide
 * the window, run their tasks one after another and end in ShowSelector, which activates the
 * window afresh. Box changes go through rules_, whose callbacks lead back to the view and to the
 * install question. These paths share the run flags, the instrument record and the option lines
 * kept from the last query.
 */
#include "shell/choices_controller.h"

#include "shell/instrument_summary.h"
#include "shell/ta_revision.h"
#include "platform/text.h"
#include "platform/version_text.h"

#include <initializer_list>

namespace shell {
namespace {

constexpr long kRunning = 4;
constexpr long kCaptionInRed = 1;
constexpr long kRegister = 7;

}  // namespace

// rules_ is built from the services_ member, not from the moved parameter, so services_ must stay
// declared before rules_. Both callbacks capture this, so the rules of a copied or moved
// controller would still call the old one.
ChoicesController::ChoicesController(SelectorView& view, SelectorServices services)
    : view_(view), services_(std::move(services)), rules_(services_.record, services_.selection)
{
    rules_.onChange = [this](ChoiceBox box, int value) { view_.showBox(box, value); };
    rules_.onInstallQuestion = [this](const std::string& title) { askToInstall(title); };
}

void ChoicesController::Start()
{
    Form_Load();
    Form_Activate();
}

void ChoicesController::Form_Load()
{
    // The window is shown with its running status and events are pumped before the bus check, so
    // the engineer sees the status while Check works.
    view_.setStatusState(kRunning);
    view_.setStatusCaption("Running...");
    view_.showWindow();
    view_.showVersion("Version: " + platform::ProgramVersionText());
    services_.clock.pumpEvents();
    services_.gpib.Check();
    // The summary asks the test set: what it finds is what "Ready" says.
    showSummary();
    showReady();
    CheckTARevision();
}

void ChoicesController::Form_Activate()
{
    // Each box still ticked runs its rule as it drops to 0, so the order of this list is the order
    // in which those rules run.
    for (ChoiceBox box : {ChoiceBox::Option003, ChoiceBox::Option002, ChoiceBox::SrcCal, ChoiceBox::PwrMeterVerify,
                          ChoiceBox::Vector1, ChoiceBox::Vector2, ChoiceBox::Atten1, ChoiceBox::Atten2,
                          ChoiceBox::Option003Test, ChoiceBox::RFIO, ChoiceBox::Benchproof, ChoiceBox::Edge})
        rules_.set(box, 0);
    services_.clock.pumpEvents();
    services_.record.TAInfoRead = false;
    // A task may have lost an instrument, or switched the test application: the summary follows
    // the record, which every switch keeps up to date, without asking the test set (it may be
    // restarting).
    showReady();
    view_.showSummary(summaryText());
    CheckTARevision();
}

void ChoicesController::ShowSelector()
{
    showRunEnds();
    // A window that is still visible only has its run ends refreshed; activating it would clear
    // boxes the engineer has ticked.
    if (view_.windowVisible())
        return;
    view_.showWindow();
    Form_Activate();
}

void ChoicesController::showRunEnds()
{
    std::string text;
    // The line break goes before each end but the first: two ends give two lines with none
    // trailing, and no ends give "", which clears the display.
    for (const platform::RunEnd& end : services_.flags.RunEnds)
        text += (text.empty() ? "" : "\n") + platform::RunEndText(end);
    view_.showRunEnds(text);
}

void ChoicesController::CheckTARevision()
{
    // The shell:: is needed: inside this method the plain name finds the method itself, which
    // takes no argument.
    const TARevisionCheck check = shell::CheckTARevision(services_.record);
    rules_.SelfDiagSupported = check.SelfDiagSupported;
    // KeepAsIs leaves the box enabled or disabled as an earlier check set it.
    if (check.box != SelfDiagBox::KeepAsIs)
        view_.enableBox(ChoiceBox::SelfDiag, check.box == SelfDiagBox::Enable);
}

void ChoicesController::showSummary()
{
    // The options are asked for here and stored; summaryText reuses the stored lines, so
    // Form_Activate can redraw the summary without a new options query.
    optionLines_ = OptionLines(services_.gpib);
    view_.showSummary(summaryText());
}

std::string ChoicesController::summaryText() const
{
    return InstrumentSummary(services_.record, optionLines_) + RestartLines(services_.gpib) +
           NotAnsweringLines(services_.gpib);
}

void ChoicesController::showReady()
{
    view_.setStatusCaption(ReadyCaption(services_.gpib));
    view_.setStatusState(kCaptionInRed);
}

// Runs inside the box rule that asked, and so inside rules_.set. After a Yes the window is hidden,
// so ShowSelector activates it and clears boxes before control returns to that rule; the rule
// cannot count on the values it saw before asking.
void ChoicesController::askToInstall(const std::string& title)
{
    const platform::Answer answer = services_.prompter.ask(
        {title, platform::WithLineBreaks("It is recommended to install needed calibration files. ~        Would you like to "
                               "install the Cal Files? "),
         platform::Buttons::YesNo});
    if (answer != platform::Answer::Yes)
        return;
    services_.clock.pumpEvents();
    view_.hideWindow();
    services_.clock.pumpEvents();
    services_.tasks.run(Task::CalibrationFileInstaller);
    ShowSelector();
}

// Option003Test and EdgeTest are not in the list, so the exclusive test that caused the refusal is
// not cleared here.
void ChoicesController::clearOtherSelections()
{
    for (ChoiceBox box : {ChoiceBox::SrcCal, ChoiceBox::PwrMeterVerify, ChoiceBox::SelfDiag, ChoiceBox::Option002,
                          ChoiceBox::RFIO, ChoiceBox::Vector1, ChoiceBox::Vector2, ChoiceBox::Atten1,
                          ChoiceBox::Atten2, ChoiceBox::Benchproof})
        rules_.set(box, 0);
}

// Reads the live boxes, so each check sees what the one before it cleared. With EdgeTest and
// SrcCal ticked, the second check tells the user and clears SrcCal, yet refused stays true: the
// remaining choice starts only on another press. SelfDiag and the boxes for work done on the
// instrument do not count as a test in the last check.
bool ChoicesController::refusedSelection()
{
    const auto any = [this](std::initializer_list<ChoiceBox> boxes) {
        for (ChoiceBox box : boxes) {
            if (rules_.ticked(box))
                return true;
        }
        return false;
    };
    bool refused = false;
    if (rules_.ticked(ChoiceBox::Option003Test) &&
        any({ChoiceBox::SrcCal, ChoiceBox::PwrMeterVerify, ChoiceBox::Benchproof, ChoiceBox::EdgeTest})) {
        services_.prompter.tell({}, "Cannot pick any other selection with Option003");
        clearOtherSelections();
        refused = true;
    }
    if (rules_.ticked(ChoiceBox::EdgeTest) &&
        any({ChoiceBox::SrcCal, ChoiceBox::PwrMeterVerify, ChoiceBox::Benchproof, ChoiceBox::Option003Test})) {
        services_.prompter.tell({}, "Cannot pick any other selection with EDGE Verify Test");
        clearOtherSelections();
        refused = true;
    }
    if (!any({ChoiceBox::Option003Test, ChoiceBox::SrcCal, ChoiceBox::PwrMeterVerify, ChoiceBox::Benchproof,
              ChoiceBox::EdgeTest})) {
        services_.prompter.tell({}, "Select at least one test, on the right side");
        refused = true;
    }
    return refused;
}

void ChoicesController::BeginTesting()
{
    if (refusedSelection())
        return;
    // The order of the tasks is decided by the boxes as they stand now; a task that clears boxes
    // (a start failure) does not change what else was asked for.
    const auto snapshot = rules_.values();
    const auto ticked = [&snapshot](ChoiceBox box) { return snapshot[static_cast<std::size_t>(box)] == 1; };
    const bool srcCal = ticked(ChoiceBox::SrcCal);
    const bool pwrMeter = ticked(ChoiceBox::PwrMeterVerify);
    const bool option003Test = ticked(ChoiceBox::Option003Test);

    // What the last runs ended with stays on the selector until the next ones start.
    services_.flags.RunEnds.clear();
    showRunEnds();
    view_.hideWindow();
    // The power meter verification goes first when asked for without SrcCal, but after the Option
    // 003 and EDGE steps when both are ticked. PwrMeterVerify with Edge runs the verification and
    // then Burstwise; adding SrcCal turns that order round. The control panel is run from here
    // only for SrcCal without PwrMeterVerify.
    if (pwrMeter && !srcCal) {
        services_.clock.pumpEvents();
        runPowerMeterVerification();
    }
    if (ticked(ChoiceBox::Benchproof) && !srcCal && !pwrMeter)
        launch(Companion::Benchproof);
    if (option003Test || ticked(ChoiceBox::Option003)) {
        services_.clock.pumpEvents();
        services_.tasks.run(Task::Option003Runner);
    }
    if (ticked(ChoiceBox::EdgeTest) || ticked(ChoiceBox::Edge))
        launch(Companion::Burstwise);
    if (srcCal && pwrMeter) {
        services_.clock.pumpEvents();
        runPowerMeterVerification();
    }
    if (srcCal && !option003Test && !pwrMeter)
        services_.tasks.run(Task::ControlPanel);
    ShowSelector();
}

void ChoicesController::runPowerMeterVerification()
{
    services_.tasks.run(Task::PowerMeterVerification);
    // An aborted verification is unloaded, and the flag is reset so that the abort is not taken
    // for that of a later run.
    if (services_.flags.RunAborted) {
        services_.tasks.unload(Task::PowerMeterVerification);
        services_.flags.RunAborted = false;
    }
}

void ChoicesController::launch(Companion which)
{
    const CompanionProgram& program = CompanionOf(which);
    if (!LaunchCompanion(program, services_.companions, services_.starter, services_.prompter)) {
        // Cleared through the rules, so the boxes' own rules run too; BeginTesting goes on from
        // its snapshot and still does the remaining steps.
        for (ChoiceBox box : program.clearedOnFailure)
            rules_.set(box, 0);
    }
}

void ChoicesController::QueryInstrumentPressed()
{
    view_.setRegisterRed(true);
}

void ChoicesController::QueryInstrument()
{
    view_.setRegisterRed(true);
    view_.setStatusState(kRegister);
    view_.setStatusCaption("Registering");
    view_.showSummary("");
    const platform::Answer answer = services_.prompter.ask(
        {"GPIB Check", "Do you want to check GPIB connections?", platform::Buttons::YesNo, platform::Icon::Question});
    services_.clock.pumpEvents();
    services_.record.TAInfoRead = false;
    // Yes checks the whole bus again; any other answer reads at most the test application, and
    // only when the record has no model.
    if (answer == platform::Answer::Yes) {
        view_.setRegisterCaption("GPIB Checking");
        view_.setStatusCaption("Running...");
        view_.setStatusState(kRunning);
        services_.gpib.Check();
    } else {
        view_.setRegisterCaption("UUT Checking");
        // A restart the engineer left forgot the application; its first query waits the rest of
        // the restart out, with its time left shown.
        if (services_.record.TAModel.empty())
            services_.gpib.ReadTestApplication();
    }
    showSummary();
    // The application read again (it was unknown after a restart the engineer left) decides the
    // self test's box as it does on activation.
    CheckTARevision();
    showReady();
    // Holds the checking caption on the button for half a second, so it can be read even when the
    // queries return at once.
    services_.clock.showForMs(500);
    view_.setRegisterCaption("Query Instrument");
    view_.setRegisterRed(false);
}

void ChoicesController::Results()
{
    services_.tasks.run(Task::ResultsManager);
}

void ChoicesController::DiagSelfTest()
{
    services_.tasks.run(Task::DiagnosticLogin);
}

void ChoicesController::LinkwrightDoc()
{
    view_.openHelp();
}

void ChoicesController::About()
{
    view_.openAbout();
}

void ChoicesController::Quit()
{
    // Also ends a wait that is running, which then unwinds instead of going on.
    services_.clock.requestEnd(0);
    view_.quitProgram();
}

}  // namespace shell
