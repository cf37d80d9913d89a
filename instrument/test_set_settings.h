#pragma once

#include "instrument/gpib.h"

#include <optional>
#include <string>
#include <vector>

namespace instrument {

// One RF source as a flow found it: its output, its level system-loss correction, its level and
// frequency (as the test set wrote them, to be sent back as they were).
struct SourceSettings {
    bool on = false;
    bool levelCorrection = true;
    std::string levelDbm;
    std::string frequencyHz;

    bool operator==(const SourceSettings&) const = default;
};

// What the source flows change of the test set that the engineer did not decide: the user
// correction, where the sources are routed, and each source's settings. Read before a flow begins,
// so that it can hand the test set back as it found it.
struct TestSetSettings {
    bool userCorrection = true;
    std::string destination;  // the routing as the test set names it: "S1S2_RFINOUT"
    std::vector<SourceSettings> sources;  // RF Source 1, and RF Source 2 when it is fitted

    bool operator==(const TestSetSettings&) const = default;
};

// Reads them quietly (a test set that does not answer one of the queries gives nothing, with
// nothing shown and its error queue cleared): a flow goes on either way.
std::optional<TestSetSettings> ReadTestSetSettings(clsGPIB& gpib, bool source2Fitted);

// The commands that put them back: the routing, each source's level, frequency and correction,
// then the outputs and the user correction.
std::vector<std::string> PutBackCommands(const TestSetSettings& settings);

// Sends them; false when one failed (the engineer has been told by the failed call) and the rest
// were not sent.
bool PutBack(clsGPIB& gpib, const TestSetSettings& settings);

}  // namespace instrument
