#include "shell/instrument_summary.h"

namespace shell {

std::string InstrumentSummary(instrument::clsGPIB& gpib, const instrument::InstrumentRecord& record)
{
    const std::string crlf = "\r\n";
    std::string text = "T530 Wireless Communications Test Set  -  " + std::string(" Serial Number:  ") +
                       record.InstrSerial[instrument::kTestSet] + crlf;
    text += "Active Application:  " + record.TAModel + "  -  Application Revision:  " + record.TARevision + crlf;
    text += "Application Description:  " + record.TADescription + crlf;
    if (gpib.Query(instrument::kTestSet, "*opt?").find("003") != std::string::npos)
        text += "Instrument has Option 003 - Omniloop" + crlf;
    if (gpib.Query(instrument::kTestSet, "*opt?").find("002") != std::string::npos)
        text += "Instrument has Option 002 - RF Source 2" + crlf;
    return text;
}

}  // namespace shell
