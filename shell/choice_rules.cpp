/*
 * Keeps the values of the check boxes and carries a change of one over to the boxes that depend on
 * it. Every change goes through set(), which stores the value, reports it and runs the box's rule;
 * the rules call set() again, so one click can run a chain of them. The chain ends because a box
 * that already has the value returns at once. Along the way the rules switch on flags in
 * selection_, and none of them switches a flag off.
 */
#include "shell/choice_rules.h"

namespace shell {

ChoiceRules::ChoiceRules(const instrument::InstrumentRecord& record, CalPanelSelection& selection)
    : record_(record), selection_(selection)
{
}

void ChoiceRules::set(ChoiceBox box, int value)
{
    if (values_[index(box)] == value)
        return;
    // Stored before the rule runs, since linked boxes set each other: Option003 ticks
    // Option003Test, whose rule sets Option003 to 1 again and stops there.
    values_[index(box)] = value;
    if (onChange)
        onChange(box, value);
    runRule(box);
}

void ChoiceRules::runRule(ChoiceBox box)
{
    switch (box) {
    case ChoiceBox::RFIO:
        moduleReplaced(box);
        // Asked last, because the controller's answer may run the installer and then clear the
        // boxes, which re-enters these rules.
        if (ticked(ChoiceBox::RFIO) && onInstallQuestion)
            onInstallQuestion("RFIO Cal Files");
        break;
    case ChoiceBox::Atten1:
    case ChoiceBox::Vector1:
        moduleReplaced(box);
        break;
    case ChoiceBox::Atten2:
    case ChoiceBox::Vector2:
        secondPathPartReplaced(box);
        break;
    case ChoiceBox::Option002:
        option002();
        if (ticked(ChoiceBox::Option002) && onInstallQuestion)
            onInstallQuestion("Second Source Cal Files");
        break;
    case ChoiceBox::Option003:
        set(ChoiceBox::Option003Test, value(box));
        break;
    case ChoiceBox::Option003Test:
        set(ChoiceBox::Option003, value(box));
        break;
    case ChoiceBox::Edge:
        set(ChoiceBox::EdgeTest, value(box));
        break;
    case ChoiceBox::EdgeTest:
        set(ChoiceBox::Edge, value(box));
        break;
    case ChoiceBox::SrcCal:
        sourceCal();
        break;
    case ChoiceBox::PwrMeterVerify:
        powerMeterVerify();
        break;
    case ChoiceBox::SelfDiag:
        selfDiag();
        break;
    case ChoiceBox::Benchproof:
        break;
    }
}

void ChoiceRules::moduleReplaced(ChoiceBox box)
{
    if (ticked(box)) {
        set(ChoiceBox::PwrMeterVerify, 1);
        set(ChoiceBox::SelfDiag, 1);
        set(ChoiceBox::SrcCal, 1);
        selection_.SelectSource1 = true;
        if (record_.RFSource2Present)
            selection_.SelectSource2 = true;
        selection_.SelectPortInOut = true;
    } else {
        set(ChoiceBox::PwrMeterVerify, 0);
        set(ChoiceBox::SelfDiag, 0);
        if (!ticked(ChoiceBox::Option002))
            set(ChoiceBox::SrcCal, 0);
    }
}

void ChoiceRules::secondPathPartReplaced(ChoiceBox box)
{
    if (!ticked(ChoiceBox::SrcCal) && ticked(box)) {
        set(ChoiceBox::SrcCal, 1);
        // The rule of SrcCal has already selected source 1, so Atten2 ends with both sources
        // selected.
        if (box == ChoiceBox::Atten2)
            selection_.SelectSource2 = true;
    } else if (!ticked(ChoiceBox::RFIO)) {
        set(ChoiceBox::SrcCal, 0);
    }
}

void ChoiceRules::option002()
{
    if (ticked(ChoiceBox::SrcCal)) {
        if (!ticked(ChoiceBox::RFIO))
            set(ChoiceBox::SrcCal, 0);
        return;
    }
    set(ChoiceBox::SrcCal, 1);
    if (record_.RFSource2Present)
        selection_.SelectSource2 = true;
    selection_.SelectPortInOut = true;
}

// With all three ticked, clearing SrcCal clears SelfDiag here, and selfDiag() then clears
// PwrMeterVerify as well.
void ChoiceRules::selfDiagFollowsTheTwoTests()
{
    const bool both = ticked(ChoiceBox::SrcCal) && ticked(ChoiceBox::PwrMeterVerify);
    set(ChoiceBox::SelfDiag, both ? 1 : 0);
}

void ChoiceRules::sourceCal()
{
    selection_.SelectSource1 = true;
    selfDiagFollowsTheTwoTests();
}

void ChoiceRules::powerMeterVerify()
{
    if (!ticked(ChoiceBox::PwrMeterVerify))
        set(ChoiceBox::SelfDiag, 0);
    if (ticked(ChoiceBox::SrcCal) && ticked(ChoiceBox::PwrMeterVerify))
        set(ChoiceBox::SelfDiag, 1);
}

// PwrMeterVerify has to be ticked before SrcCal: the rule of SrcCal clears SelfDiag unless both
// tests are ticked, and that would undo the selection.
void ChoiceRules::selfDiag()
{
    if (!ticked(ChoiceBox::SelfDiag)) {
        set(ChoiceBox::PwrMeterVerify, 0);
        set(ChoiceBox::SrcCal, 0);
    } else if (SelfDiagSupported) {
        set(ChoiceBox::PwrMeterVerify, 1);
        set(ChoiceBox::SrcCal, 1);
    }
}

}  // namespace shell
