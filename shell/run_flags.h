#pragma once

#include "platform/run_end.h"

#include <string>
#include <vector>

namespace shell {

// Flags and results the windows of a run share.
struct RunFlags {
    bool AbortRequested = false;  // Abort or Cancel was pressed; cleared when a run starts
    bool RunAborted = false;      // a calibration or verification run ended early
    bool SetupConfirmed = false;  // OK in a setup window
    std::string SourceVerifyStatus = "FAIL";  // "PASS" or "FAIL"
    std::string PowerMeterVerifyStatus;       // "PASS" or "FAIL" once the power meter was verified
    std::string TestComments;                 // the user's comments, printed in the reports
    // How each run since "Begin Testing" ended, for the window that comes back after them.
    std::vector<platform::RunEnd> RunEnds;
};

}  // namespace shell
