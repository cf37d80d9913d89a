#pragma once

#include "instrument/gpib.h"
#include "platform/clock.h"
#include "platform/process_starter.h"
#include "platform/prompter.h"
#include "platform/settings.h"
#include "shell/choice_rules.h"
#include "shell/companion_launch.h"
#include "shell/run_flags.h"
#include "shell/selector_view.h"
#include "shell/task_host.h"

namespace shell {

// What the task selector works with, all living as long as the program.
struct SelectorServices {
    instrument::clsGPIB& gpib;
    instrument::InstrumentRecord& record;
    platform::Prompter& prompter;
    platform::Clock& clock;
    TaskHost& tasks;
    platform::ProcessStarter& starter;
    platform::CompanionSettings companions;
    CalPanelSelection& selection;
    RunFlags& flags;
};

// The task selector's behaviour: start-up, the box rules, "Begin Testing" with its checks and
// fixed task order, "Query Instrument" and the menus. Its window forwards every event here.
class ChoicesController {
public:
    ChoicesController(SelectorView& view, SelectorServices services);

    // Start-up: identifies the instruments (a failure ends the program by platform::ProgramEnd),
    // shows the summary and then activates the window.
    void Start();
    // Shows the selector again after a task; an activation clears the task boxes.
    void ShowSelector();

    void BoxClicked(ChoiceBox box, int value) { rules_.set(box, value); }
    void BeginTesting();
    void QueryInstrumentPressed();
    void QueryInstrument();
    void Results();
    void DiagSelfTest();
    void LinkwrightDoc();
    void About();
    // Ends the program at once, also from inside a wait of another handler.
    void Quit();

    const ChoiceRules& rules() const { return rules_; }
    ChoiceRules& rules() { return rules_; }
    bool SelfDiagSupported() const { return rules_.SelfDiagSupported; }

private:
    void Form_Load();
    void Form_Activate();
    void CheckTARevision();
    // Asks the test set for its options and shows the summary.
    void showSummary();
    // The summary as last asked, with a line for each instrument that does not answer.
    std::string summaryText() const;
    // The status line of a selector ready for the engineer: which needed instrument, if any, does
    // not answer.
    void showReady();
    void showRunEnds();
    void askToInstall(const std::string& title);
    bool refusedSelection();
    void clearOtherSelections();
    void runPowerMeterVerification();
    void launch(Companion which);

    SelectorView& view_;
    SelectorServices services_;
    ChoiceRules rules_;
    std::string optionLines_;  // of the summary, as the test set last told them
};

}  // namespace shell
