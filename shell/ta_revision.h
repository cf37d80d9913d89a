#pragma once

#include "instrument/instrument_record.h"

namespace shell {

// What the diagnostic self test box of the task selector does after the revision check.
enum class SelfDiagBox { Disable, Enable, KeepAsIs };

struct TARevisionCheck {
    bool SelfDiagSupported = false;
    SelfDiagBox box = SelfDiagBox::KeepAsIs;
};

// Whether the active test application is recent enough for the diagnostic self test. Revisions
// of the form "07.55" compare as texts.
TARevisionCheck CheckTARevision(const instrument::InstrumentRecord& record);

}  // namespace shell
