#pragma once

namespace shell {

// Flags the windows of a run share.
struct RunFlags {
    bool AbortRequested = false;  // Abort or Cancel was pressed; cleared when a run starts
    bool RunAborted = false;      // a calibration or verification run ended early
};

}  // namespace shell
