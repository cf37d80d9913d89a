/*
 * Holds the control name, caption and tooltip of each check box in one constant table and looks a
 * row up by using the enum value as its index.
 */
#include "shell/choice_boxes.h"

namespace shell {

const std::array<ChoiceBoxText, kChoiceBoxCount>& ChoiceBoxTexts()
{
    // The rows must stand in the order of the enum, because TextOf does not compare the box field:
    // SrcCal has the value 8 and so must be the ninth row. A new box needs its row at the same
    // place and a higher kChoiceBoxCount; a missing row would compile and leave an empty one at
    // the end. The table is built on the first call and lives until the program ends, so
    // references to it stay valid.
    static const std::array<ChoiceBoxText, kChoiceBoxCount> texts = {{
        {ChoiceBox::RFIO, "chkRFIO", "Replaced the RFIO module",
         "Installs needed Cal files used by the RF Interface module."},
        {ChoiceBox::Vector1, "chkVector1", "Replaced Vector 1 board", ""},
        {ChoiceBox::Vector2, "chkVector2", "Replaced Vector 2 board", ""},
        {ChoiceBox::Atten1, "chkAtten1", "Replaced Attenuator 1", ""},
        {ChoiceBox::Atten2, "chkAtten2", "Replaced Attenuator 2", ""},
        {ChoiceBox::Option002, "chkOption002", "Installed Option 002 Hardware", "Installs sourcs 2 cal files."},
        {ChoiceBox::Option003, "chkOption003", "Installed Option 003 Hardware",
         "Performs Option003 Field Upgrade Verification"},
        {ChoiceBox::Edge, "chkEdge", "Installed EGPRS Hardware", "Run the EDGE sourse verification program."},
        {ChoiceBox::SrcCal, "chkSrcCal", "Run Source Cal", "Cals and verifies both Sources, if applicable"},
        {ChoiceBox::PwrMeterVerify, "chkPwrMeterVerify", "Run Power Meter Verification",
         "Uses a Power Meter and a Sig Gen to verify the DUT's RF Output"},
        {ChoiceBox::SelfDiag, "chkSelfDiag", "Run Diagnostic Self Test ",
         "Runs a Self Diagnostic command which creates a reference file, which will be used later, to verify "
         "the RF Output of the DUT."},
        {ChoiceBox::Option003Test, "chkOption003Test", "Run LSS Source Verification",
         "Runs several tests to verify the Option003 upgrade"},
        {ChoiceBox::EdgeTest, "chkEdgeTest", "Run EGPRS Source Verification", "Verify the EDGE source hardwae"},
        {ChoiceBox::Benchproof, "chkBenchproof", "Run Benchproof",
         "Uses a VSA and a Sig Gen to verify the DUT's performance"},
    }};
    return texts;
}

const ChoiceBoxText& TextOf(ChoiceBox box)
{
    // The index is not range-checked, so box must be one of the enumerators.
    return ChoiceBoxTexts()[static_cast<std::size_t>(box)];
}

}  // namespace shell
