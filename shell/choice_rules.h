#pragma once

#include "instrument/instrument_record.h"
#include "shell/choice_boxes.h"

#include <array>
#include <functional>
#include <string>

namespace shell {

// The check boxes of the task selector and the rules that tie them together. A change of a
// box's value, by the user or by a rule, runs that box's rule as a click would; setting a box
// to the value it has runs nothing.
class ChoiceRules {
public:
    ChoiceRules(const instrument::InstrumentRecord& record, CalPanelSelection& selection);

    int value(ChoiceBox box) const { return values_[index(box)]; }
    bool ticked(ChoiceBox box) const { return value(box) == 1; }
    const std::array<int, kChoiceBoxCount>& values() const { return values_; }
    // Sets a box to 0 or 1 and runs its rule when the value changed.
    void set(ChoiceBox box, int value);

    // Told of every change of a value, so the window can show it.
    std::function<void(ChoiceBox, int)> onChange;
    // Asked when a rule recommends installing calibration files; the text is the question's title.
    std::function<void(const std::string& title)> onInstallQuestion;

    // The active test application is recent enough for the diagnostic self test.
    bool SelfDiagSupported = false;

private:
    static std::size_t index(ChoiceBox box) { return static_cast<std::size_t>(box); }
    void runRule(ChoiceBox box);
    void moduleReplaced(ChoiceBox box);  // chkRFIO, chkAtten1, chkVector1
    void secondPathPartReplaced(ChoiceBox box);  // chkAtten2, chkVector2
    void option002();
    void sourceCal();
    void powerMeterVerify();
    void selfDiag();
    void selfDiagFollowsTheTwoTests();

    const instrument::InstrumentRecord& record_;
    CalPanelSelection& selection_;
    std::array<int, kChoiceBoxCount> values_{};
};

}  // namespace shell
