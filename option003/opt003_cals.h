#pragma once

#include <string>

#include "option003/opt003_context.h"

namespace option003 {

// "IQ, DAP, and ChanP Calibrations" (clsOpt003Cals): the test set's own IQ modulator
// calibrations of its sources, then the digital average power and channel power calibrations,
// each reported as a status line. A failed IQ calibration sets Opt3_Quit: the program ends.
class clsOpt003Cals {
public:
    explicit clsOpt003Cals(Opt003Context& context) : context_(context) {}

    void RunCals();
    bool Opt3_Quit() const { return quit_; }

    // The longest the test set may take for one calibration, and to answer after its restart.
    static constexpr std::int64_t kCalibrationLimitMs = 600000;
    static constexpr std::int64_t kRebootWaitMs = 180000;
    static constexpr std::int64_t kAnswerAfterRebootMs = 300000;
    static constexpr std::int64_t kIdentityTimeoutMs = 30000;

private:
    // One source's IQ calibration and the check of its two files; false after its message.
    bool calibrateIq(int source);
    bool calibrate(const std::string& query, const std::string& name);
    std::string longQuery(const std::string& query, std::int64_t limitMs, const std::string& purpose);
    void quit(const std::string& message);

    Opt003Context& context_;
    bool quit_ = false;
};

}  // namespace option003
