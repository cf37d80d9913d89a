#pragma once

#include <array>
#include <string>

namespace instrument {

// Instrument numbers: every cmd and Query names its instrument by one of these.
inline constexpr int kPowerMeter = 0;
inline constexpr int kTestSet = 1;
inline constexpr int kSignalGenerator = 2;

// The instrument a message names: the one the call was made to (the last one identified may be
// another, and the engineer would look at the wrong instrument). Any number but the power
// meter's and the test set's is the signal generator.
inline std::string InstrumentName(int instrument)
{
    switch (instrument) {
    case kPowerMeter:
        return "power meter";
    case kTestSet:
        return "test set";
    default:
        return "signal generator";
    }
}

// What Check learnt about the bench, read by the rest of the program. It lives as long as the
// program; Check fills it, and only Check and the power meter run write CurrentInstr.
struct InstrumentRecord {
    std::array<bool, 3> InstrFound{};  // never reset once set
    std::array<std::string, 3> InstrType;
    std::array<std::string, 3> InstrModel;
    std::array<std::string, 3> InstrSerial;
    std::array<std::string, 3> InstrIdentity;  // the whole "*idn?" reply, firmware included
    int CurrentInstr = 0;  // names the instrument in cmd and Query messages

    std::string RFIntPartNumber;
    std::string RFIntSerialNumber;
    bool RFSource2Present = false;
    std::string TestSetOptions;  // the "*opt?" reply as Check read it, for the run records
    bool RFOutOnlyHardware = false;  // set by Check, never cleared by it

    // The active test application; read again by Check only while TAInfoRead is false.
    std::string TAModel;
    std::string TARevision;
    std::string TADescription;
    std::string TARevNumber;
    bool TAInfoRead = false;
};

}  // namespace instrument
