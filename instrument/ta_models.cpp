/*
 * Maps a model text to one of a fixed set of test application entries by a linear search, and
 * hands out either the entry itself or a copy of its name. Both lookups go through
 * FindTestApplication, so they agree on which models are known. The table is constant, so a
 * pointer handed out stays valid as long as the program runs and is not to be freed.
 */
#include "instrument/ta_models.h"

namespace instrument {
namespace {

// The order does not affect a lookup, since no model occurs twice; K3109 can therefore stand last.
constexpr TestApplicationModel kModels[] = {
    {.model = "K3101", .name = "GSM Mobile Test", .minimumSelfDiagRevision = "10.55"},
    {.model = "K3102", .name = "AMPS/136 Mobile Test", .minimumSelfDiagRevision = "07.55"},
    {.model = "K3103", .name = "CDMA 2000 Mobile Test", .minimumSelfDiagRevision = "05.55"},
    {.model = "K3104", .name = "WCDMA Mobile Test", .minimumSelfDiagRevision = "02.55"},
    {.model = "K3105", .name = "GPRS Mobile Test", .minimumSelfDiagRevision = "04.55"},
    {.model = "K3106", .name = "1xEV-DO Terminal Test", .minimumSelfDiagRevision = "01.55"},
    {.model = "K3107", .name = "GSM/GPRS Mobile Test", .minimumSelfDiagRevision = "02.10"},
    {.model = "K3108", .name = "1xEV-DO FTM Terminal Test", .minimumSelfDiagRevision = "01.13"},
    {.model = "K3110", .name = "Fast Switch Test App", .minimumSelfDiagRevision = "01.00"},
    {.model = "K3111", .name = "GSM/GPRS Lab App", .minimumSelfDiagRevision = "00.08"},
    {.model = "K3112", .name = "CDMA 2000 Lab App", .minimumSelfDiagRevision = "01.12"},
    {.model = "K3113", .name = "WCDMA Lab App", .minimumSelfDiagRevision = "00.12"},
    {.model = "K3114", .name = "1xEV-DO Lab App", .minimumSelfDiagRevision = "00.02"},
    {.model = "K3115", .name = "Fast Switch Lab App", .minimumSelfDiagRevision = "01.12"},
    {.model = "K3109", .name = "Fast Switch Test App", .minimumSelfDiagRevision = "00.01"},
};

}  // namespace

const TestApplicationModel* FindTestApplication(std::string_view model)
{
    // A longer text is cut, so "K3107A" finds K3107; a shorter one such as "K310" is kept whole
    // and matches nothing.
    const std::string_view key = model.substr(0, 5);
    for (const TestApplicationModel& entry : kModels) {
        if (entry.model == key)
            return &entry;
    }
    return nullptr;
}

std::string TA_App_Desc(std::string_view model)
{
    const TestApplicationModel* entry = FindTestApplication(model);
    return entry != nullptr ? std::string(entry->name) : std::string();
}

}  // namespace instrument
