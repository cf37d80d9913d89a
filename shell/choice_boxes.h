#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace shell {

// The check boxes of the task selector.
enum class ChoiceBox {
    // What was done to the instrument
    RFIO,
    Vector1,
    Vector2,
    Atten1,
    Atten2,
    Option002,
    Option003,
    Edge,
    // Which tests to run
    SrcCal,
    PwrMeterVerify,
    SelfDiag,
    Option003Test,
    EdgeTest,
    Benchproof,
};
inline constexpr std::size_t kChoiceBoxCount = 14;

struct ChoiceBoxText {
    ChoiceBox box;
    std::string_view name;  // the control's name
    std::string_view caption;
    std::string_view tooltip;  // empty: none
};

// Names, captions and tooltips of the boxes, in the order they stand in their frames.
const std::array<ChoiceBoxText, kChoiceBoxCount>& ChoiceBoxTexts();
const ChoiceBoxText& TextOf(ChoiceBox box);

// The calibration control panel's preselection, set by the selector's rules.
struct CalPanelSelection {
    bool SelectSource1 = false;
    bool SelectSource2 = false;
    bool SelectPortInOut = false;
    bool SelectPortOutOnly = false;
};

}  // namespace shell
