/*
 * Picks the verification script by searching for known texts in the test set's model text. The
 * first matching row either names a file directly or points to a list that is searched the same
 * way in the active format. Order therefore carries meaning in every table: a text contained in
 * another one must come after it if the longer one is to win.
 */
#include "powermeter/script_choice.h"

#include <utility>
#include <vector>

namespace powermeter {
namespace {

using FormatRow = std::pair<const char*, const char*>;  // text in the format reply, script file

// The format lists, tried in order: the first text found in the reply decides.
const std::vector<FormatRow> kGsmAmpsFormats = {{"GSM", "GSMScript.txt"},      {"AMPS", "AMPSScript.txt"},
                                                {"GPRS", "GPRSScript.txt"},    {"WCDMA", "WCDMAScript.txt"},
                                                {"CDMA", "CDMAScript.txt"},    {"IS-856", "1XEVScript.txt"}};
// WCDMA stands before CDMA because "WCDMA" contains "CDMA"; the other way round, a WCDMA reply
// would get CDMAScript.txt.
const std::vector<FormatRow> kGsmGprsFormats = {
    {"GSM/GPRS", "GSM-GPRSScript.txt"}, {"GSM", "GSM-GPRSScript.txt"}, {"AMPS", "AMPSScript.txt"},
    {"GPRS", "GPRSScript.txt"},         {"WCDMA", "WCDMAScript.txt"},  {"CDMA", "CDMAScript.txt"},
    {"IS-856", "1XEVScript.txt"}};
const std::vector<FormatRow> kCdma2000Formats = {{"CDMA", "CDMAScript.txt"}, {"IS-856", "1XEVScript.txt"}};
// GSM leads to the combined GSM-GPRS script here, not to GSMScript.txt as in the first list.
const std::vector<FormatRow> kFastFormats = {{"GSM", "GSM-GPRSScript.txt"}, {"AMPS", "AMPSScript.txt"},
                                             {"GPRS", "GPRSScript.txt"},    {"WCDMA", "WCDMAScript.txt"},
                                             {"CDMA", "CDMAScript.txt"},    {"IS-856", "1XEVScript.txt"}};

// Exactly one of file and formats is set: the lookup dereferences formats whenever file is null.
struct Row {
    const char* modelText;
    const char* file;                       // a fixed file, or
    const std::vector<FormatRow>* formats;  // the file by the active format
};

// Tried from the top; the first whose text occurs in the model text (case counts) decides.
const std::vector<Row> kRows = {
    {"GSM Mobile", "GSMScript.txt", nullptr},
    {"AMPS/136", "AMPSScript.txt", nullptr},
    {"CDMA 2000", "CDMAScript.txt", nullptr},
    {"WCDMA", "WCDMAScript.txt", nullptr},
    {"1xEV-DO", "1XEVScript.txt", nullptr},
    {"IS-856", "1XEVScript.txt", nullptr},
    {"GSM_AMPS", nullptr, &kGsmAmpsFormats},
    {"GSM/GPRS", nullptr, &kGsmGprsFormats},
    {"CDMA 2000_", nullptr, &kCdma2000Formats},
    {"Fast", nullptr, &kFastFormats},
    {"CDMA 2000 Lab", "CDMAScript.txt", nullptr},
    {"WCDMA Lab", "WCDMAScript.txt", nullptr},
    {"1xEV-DO Lab", "1XEVScript.txt", nullptr},
};

}  // namespace

std::optional<std::string> ScriptFileName(const std::string& modelText,
                                          const std::function<std::string()>& activeFormat)
{
    for (const Row& row : kRows) {
        if (modelText.find(row.modelText) == std::string::npos)
            continue;
        if (row.file != nullptr)
            return row.file;
        // Asked for once, and only for a row with a format list, so a fixed row costs no query to
        // the instrument.
        const std::string format = activeFormat();
        for (const auto& [text, file] : *row.formats) {
            if (format.find(text) != std::string::npos)
                return file;
        }
        // The matched model row is final: when its list knows no part of the format, later rows
        // are not tried.
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace powermeter
