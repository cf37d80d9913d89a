#pragma once

#include "instrument/gpib.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "sourcecal/run_window.h"

#include <functional>
#include <string>

namespace sourcecal {

// The two ways the RFIO self test starts: at the end of a source calibration or verification
// sequence (the control panel's Generate_cal), or from the login window.
enum class SelfTestStart { Automatic, Login };

// The RFIO module's loopback switch test ("*tst?") and self calibration, shown in the results
// window. A failure of either ends the program (platform::ProgramEnd) after its message.
class RfioSelfTest {
public:
    RfioSelfTest(instrument::clsGPIB& gpib, platform::Prompter& prompter, platform::Clock& clock, RunWindow& results);

    // `conditionMet` is the automatic variant's condition (the self test box ticked and both
    // verifications passed); `hideCaller` hides the window that started it.
    void Run(SelfTestStart start, bool conditionMet, const std::function<void()>& hideCaller);

    // How long each step may take; the window stays alive meanwhile.
    static constexpr std::int64_t kLimitMs = 35000;

private:
    // The step's reply read as a number; a reply that is missing or no number fails the step.
    static bool passed(const std::string& reply);

    instrument::clsGPIB& gpib_;
    platform::Prompter& prompter_;
    platform::Clock& clock_;
    RunWindow& results_;
};

}  // namespace sourcecal
