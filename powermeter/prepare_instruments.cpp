/*
 * Judges from the instrument record whether the power meter verification can start, and gives the
 * test set its descriptive model text. PrepareInstruments queries the test set for its active
 * format and application, has ModelText turn them into a text such as "T530 K3101 (GSM Mobile)",
 * and stores that in the record. Anything that rules the run out is told to the user before it
 * returns false. ThermalNullNeeded stands apart: it is a table lookup that talks to no instrument.
 */
#include "powermeter/prepare_instruments.h"

#include "platform/text.h"

#include <array>

namespace powermeter {
namespace {

using instrument::kPowerMeter;
using instrument::kSignalGenerator;
using instrument::kTestSet;

// An application whose model text doesn't depend on the active format.
struct FixedModel {
    const char* application;
    const char* text;
};
constexpr FixedModel kFixedModels[] = {
    {"K3101", "T530 K3101 (GSM Mobile)"}, {"K3102", "T530 K3102 (AMPS/136)"}, {"K3103", "T530 K3103 (CDMA 2000)"},
    {"K3104", "T530 K3104 (WCDMA)"},      {"K3105", "T530 K3105 (GPRS)"},     {"K3106", "T530 K3106 (1xEV-DO)"},
    {"K3108", "T530 K3108 (1xEV-DO)"}};
// Multi-format applications: named with their active format.
constexpr const char* kFormatModels[] = {"K3107", "K3110", "K3111", "K3112", "K3113", "K3115", "K3109"};

// The null is needed only above the threshold: a K3103B at exactly 11.05 goes without it, one at
// 11.06 gets it.
struct ThermalNull {
    const char* application;
    double threshold;
};
// "K3106AB" can never equal a six-character model, so 1xEV-DO applications are never nulled.
// Whether they need it is not known; sending them a null they may not support (and whose empty
// reply ends the program) would be the riskier guess, so the entry stays as delivered.
constexpr ThermalNull kThermalNull[] = {{"K3103B", 11.05}, {"K3104A", 9.05}, {"K3106AB", 6.05}, {"K3110A", 4.26},
                                        {"K3112B", 4.15},  {"K3113C", 4.05}, {"K3114A", 3.05},  {"K3115C", 4.05}};

// The names of the missing instruments, as the message lists them, by which ones were found.
std::string missingNames(bool powerMeter, bool generator, bool testSet)
{
    // The caller has already returned when all three are present, so the six tests leave one case
    // for the last return: only the power meter is missing.
    if (!powerMeter && !generator && !testSet)
        return "Power Meter, Signal Generator, or Test Set";
    if (powerMeter && !generator && !testSet)
        return "Signal Generator or Test Set";
    if (!powerMeter && generator && !testSet)
        return "Power Meter or Test Set";
    if (powerMeter && generator && !testSet)
        return "Test Set";
    if (!powerMeter && !generator && testSet)
        return "Power Meter or Signal Generator";
    if (powerMeter && !generator && testSet)
        return "Signal Generator";
    return "Power Meter";
}

// Drops the first and last character, the quotes around a reply: five characters give the middle
// three. A reply shorter than two characters gives an empty string instead of a length that wraps
// below zero.
std::string withoutEnds(const std::string& reply)
{
    return reply.size() >= 2 ? reply.substr(1, reply.size() - 2) : std::string();
}

}  // namespace

std::optional<std::string> ModelText(const std::string& application, const std::string& applicationModel,
                                     const std::string& activeFormat)
{
    for (const FixedModel& model : kFixedModels) {
        if (application == model.application)
            return std::string(model.text);
    }
    for (const char* model : kFormatModels) {
        if (application == model)
            return "T530 " + applicationModel + " (" + activeFormat + ")";
    }
    // K3114 is written as K3114A whatever applicationModel holds, unlike the models above.
    if (application == "K3114")
        return "T530 K3114A (" + activeFormat + ")";
    return std::nullopt;
}

bool ThermalNullNeeded(const std::string& application, double revisionNumber)
{
    for (const ThermalNull& entry : kThermalNull) {
        if (application == entry.application)
            return revisionNumber > entry.threshold;
    }
    return false;
}

bool PrepareInstruments(instrument::clsGPIB& gpib, instrument::InstrumentRecord& record, platform::Prompter& prompter)
{
    // A local copy: refusing the test set below clears this flag but leaves InstrFound in the
    // record as it was.
    bool testSet = record.InstrFound[kTestSet];
    if (testSet) {
        record.CurrentInstr = kTestSet;
        std::string format = withoutEnds(gpib.Query(kTestSet, "syst:appl:form?"));
        // The long format name is shortened so that the model text contains "CDMA 2000", the text
        // ScriptFileName looks for. With K3107 it becomes "T530 K3107 (CDMA 2000)", which selects
        // CDMAScript.txt.
        if (format == "IS-2000/IS-95/AMPS")
            format = "CDMA 2000";
        // The comparison is exact and success overwrites the model with the longer text, so the
        // record must hold the bare "T530" again before another call.
        if (record.InstrModel[kTestSet] != "T530") {
            prompter.tell("Notification", "The Test Set isn't supported by this program.");
            testSet = false;
        } else {
            const std::string application = platform::mid(gpib.Query(kTestSet, "syst:curr:ta:mod?"), 2, 5);
            const std::optional<std::string> text = ModelText(application, application, format);
            if (text) {
                record.InstrModel[kTestSet] = *text;
            } else {
                prompter.tell("Notification", std::string("A Test Set with an unrecogized TA has been found. It may "
                                                          "be that your ") +
                                                  "Test Set is newer than this program.");
                testSet = false;
            }
        }
    }
    if (record.InstrFound[kSignalGenerator])
        record.CurrentInstr = kSignalGenerator;
    const bool powerMeter = record.InstrFound[kPowerMeter];
    const bool generator = record.InstrFound[kSignalGenerator];
    if (powerMeter && generator && testSet)
        return true;
    // A test set refused above counts as missing here, so the user sees two messages: first why it
    // was refused, then that it could not be found.
    prompter.tell("Notification", "Unable to find the " + missingNames(powerMeter, generator, testSet) +
                                      ".\r\n\r\nYou won't be able to run any tests unless all instruments are "
                                      "connected.");
    return false;
}

}  // namespace powermeter
