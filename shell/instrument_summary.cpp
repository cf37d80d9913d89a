/*
 * Builds the selector's summary text and its status caption. OptionLines queries the test set,
 * while the other functions work from the record or from what the GPIB object already tells of
 * each instrument. The summary pieces end each line with CR LF, so a caller can join them without
 * separators.
 */
#include "shell/instrument_summary.h"

#include <array>
#include <ctime>

namespace shell {
namespace {
const std::string kCrLf = "\r\n";
// This order is the order of the summary's lines, and it decides which instrument ReadyCaption
// names when several are restarting.
constexpr std::array kInstruments{instrument::kPowerMeter, instrument::kTestSet, instrument::kSignalGenerator};
}  // namespace

std::string OptionLines(instrument::clsGPIB& gpib)
{
    std::string text;
    // Looks for the digits anywhere in the reply: one holding both 002 and 003 gives both lines,
    // 003 first.
    if (gpib.Query(instrument::kTestSet, "*opt?").find("003") != std::string::npos)
        text += "Instrument has Option 003 - Omniloop" + kCrLf;
    if (gpib.Query(instrument::kTestSet, "*opt?").find("002") != std::string::npos)
        text += "Instrument has Option 002 - RF Source 2" + kCrLf;
    return text;
}

std::string NotAnsweringLines(const instrument::clsGPIB& gpib)
{
    std::string text;
    for (int instrument : kInstruments) {
        if (const std::optional<std::string>& since = gpib.NotAnsweringSince(instrument))
            text += "The " + instrument::InstrumentName(instrument) + " does not answer (since \"" + *since + "\")." +
                    kCrLf + "Press Query Instrument to look for it again." + kCrLf;
    }
    return text;
}

std::string RestartLines(const instrument::clsGPIB& gpib)
{
    std::string text;
    for (int instrument : kInstruments) {
        if (const std::optional<instrument::clsGPIB::Restarting> restart = gpib.RestartUnderWay(instrument)) {
            // The time takes 8 characters and a terminator, so 16 is enough.
            char since[16] = {};
            std::strftime(since, sizeof since, "%H:%M:%S", &restart->since);
            text += restart->purpose + " (since " + since + ")." + kCrLf + "Press Query Instrument to wait for it." +
                    kCrLf;
        }
    }
    return text;
}

std::string ReadyCaption(const instrument::clsGPIB& gpib)
{
    // A restart is named before any silence, the generator's included. Afterwards only the meter
    // and the test set count: with just the generator silent the caption is "Ready", though
    // NotAnsweringLines still lists it.
    for (int instrument : kInstruments) {
        if (gpib.RestartUnderWay(instrument))
            return "The " + instrument::InstrumentName(instrument) + " is restarting";
    }
    const bool meter = gpib.Answering(instrument::kPowerMeter);
    const bool testSet = gpib.Answering(instrument::kTestSet);
    if (meter && testSet)
        return "Ready";
    if (!meter && !testSet)
        return "The power meter and the test set do not answer";
    // Exactly one of the two is silent here, so if the meter answers it is the test set.
    return "The " + instrument::InstrumentName(meter ? instrument::kTestSet : instrument::kPowerMeter) +
           " does not answer";
}

std::string InstrumentSummary(const instrument::InstrumentRecord& record, const std::string& optionLines)
{
    std::string text = "T530 Wireless Communications Test Set  -  " + std::string(" Serial Number:  ") +
                       record.InstrSerial[instrument::kTestSet] + kCrLf;
    text += "Active Application:  " + record.TAModel + "  -  Application Revision:  " + record.TARevision + kCrLf;
    text += "Application Description:  " + record.TADescription + kCrLf;
    return text + optionLines;
}

}  // namespace shell
