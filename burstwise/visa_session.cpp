/*
 * Finds the T530s on the GPIB bus and carries the traffic to them. seekT530s comes first: it opens
 * the resource manager and keeps the instruments that makeVantor accepts in table_, with the
 * sessions the other calls take. A measurement goes through sendWithStatusCheck, waitForCompletion
 * and fetch in that order, where true means an error and stops the chain. QueryLine and
 * queryInstrument differ: they return true for a time-out alone.
 */
#include "burstwise/visa_session.h"

#include "platform/text.h"

namespace burstwise {
namespace {

// In VISA's search syntax "?*" matches any run of characters, so GPIB0::14::INSTR is found while a
// TCPIP or ASRL resource is not.
constexpr const char* kSearchExpression = "GPIB[0-9]*::?*INSTR";

// The reply's first line without its line end (LF, or CR LF as many LAN instruments end lines):
// the text is cut by position, so a carriage return left on it would shift every field.
std::string upToLineFeed(const std::string& reply)
{
    const std::size_t lineFeed = reply.find('\n');
    return lineFeed == std::string::npos ? reply : platform::withoutLineFeed(reply.substr(0, lineFeed + 1));
}

}  // namespace

bool QueryLine(visa::Visa& visa, visa::ViSession vi, const std::string& query, std::string* result)
{
    result->clear();
    std::string reply;
    const visa::ViStatus status = visa.queryLine(vi, query, &reply, clsVisa::kReplyBufferLength);
    // Tested ahead of the other statuses because a time-out alone returns true. Below, a status of
    // 0 or more fills the result, since VISA uses positive codes for calls that completed with a
    // remark.
    if (status == visa::VI_ERROR_TMO)
        return true;
    if (status >= 0)
        *result = upToLineFeed(reply);
    return false;
}

clsVisa::clsVisa(visa::Visa& visa, platform::Prompter& prompter, platform::Clock& clock)
    : visa_(visa), prompter_(prompter), clock_(clock)
{
}

void clsVisa::failure(const std::string& title, const std::string& text)
{
    prompter_.tell(title, text);
}

void clsVisa::seekT530s()
{
    clock_.pumpEvents();
    visa::ViStatus status = 0;
    try {
        status = visa_.openDefaultRM(&defrm_);
    } catch (const visa::LibraryError& error) {
        if (error.libraryMissing())
            failure("Notification", "No software for GPIB seems to be installed. "
                                    "Specifically, the correct Visa32.dll is not installed.");
        else
            failure("Notification", std::string("The following GPIB error occurred:  ") + error.what());
        return;
    }
    clock_.pumpEvents();
    if (status < 0) {
        std::string text;
        visa_.statusDesc(defrm_, status, &text);
        failure({}, "The following VISA initialization error has occurred: " + text);
        return;
    }
    clock_.pumpEvents();
    visa::ViFindList list = 0;
    std::uint32_t count = 0;
    std::string descriptor;
    visa::ViStatus findStatus = visa_.findRsrc(defrm_, kSearchExpression, &list, &count, &descriptor);
    clock_.pumpEvents();
    int found = 0;
    // The slot at index found is the one being tried; it is counted only once makeVantor succeeds.
    // With 101 slots the count stops at 100, at indexes 0 to 99.
    table_[0] = clsVantor();
    // Never past the count the search reported, so a find list that runs on cannot hold the
    // search; nor past the table's last slot.
    for (std::uint32_t i = 0; i < count && findStatus != visa::VI_ERROR_RSRC_NFOUND && findStatus >= 0; ++i) {
        clock_.pumpEvents();
        if (table_[static_cast<std::size_t>(found)].makeVantor(visa_, clock_, defrm_, descriptor) &&
            found + 1 < static_cast<int>(table_.size())) {
            ++found;
            table_[static_cast<std::size_t>(found)] = clsVantor();
        }
        if (i + 1 < count)
            findStatus = visa_.findNext(list, &descriptor);
    }
    // Only the find list is closed. Closing the resource manager would, in VISA, also close the
    // sessions opened through it, and the kept T530s use such sessions.
    if (list != 0)
        visa_.close(list);
    numT530s_ = found;
}

bool clsVisa::queryInstrument(visa::ViSession vi, const std::string& query, std::string& result)
{
    return QueryLine(visa_, vi, query, &result);
}

bool clsVisa::sendWithStatusCheck(visa::ViSession vi, bool errorOccurred, const std::string& command)
{
    if (errorOccurred)
        return true;
    if (visa_.printLine(vi, command) != visa::VI_SUCCESS)
        return true;
    return errorQueued(vi);
}

// An entry such as +0,"No error" is cut at its comma and gives 0, so the result is false;
// -113,"Undefined header" gives -113 and true.
bool clsVisa::errorQueued(visa::ViSession vi)
{
    std::string reply;
    if (visa_.queryLine(vi, "SYSTEM:ERR?", &reply, kReplyBufferLength) != visa::VI_SUCCESS)
        return true;
    // Only a queue that says 0 confirms the command; a reply that holds no number cannot.
    return platform::leadingDecimal(platform::split(reply, ',').front()) != std::optional<double>(0.0);
}

bool clsVisa::fetch(visa::ViSession vi, const std::string& query, std::string* reply)
{
    reply->clear();
    std::string text;
    if (visa_.queryLine(vi, query, &text, kReplyBufferLength) != visa::VI_SUCCESS)
        return true;
    *reply = upToLineFeed(text);
    return false;
}

// The limit is tested before each poll, not after it, so a reply that names the measurement counts
// even when it arrives late, and the wait can outlast the limit by one read.
bool clsVisa::waitForCompletion(visa::ViSession vi, const std::string& doneName)
{
    const std::int64_t start = clock_.nowMs();
    std::string reply;
    while (reply.find(doneName) == std::string::npos) {
        if (clock_.nowMs() - start > kCompletionLimitMs)
            return true;
        clock_.pumpEvents();
        if (fetch(vi, "INIT:DONE?", &reply))
            return true;
    }
    return false;
}

bool clsVisa::getMeasurementResult(visa::ViSession vi, const std::string& measName, std::string& measResult)
{
    measResult.clear();
    bool error = sendWithStatusCheck(vi, false, "INITiate:" + measName + ":ON");
    if (!error)
        error = waitForCompletion(vi, measName);
    if (!error)
        error = fetch(vi, "FETCh:" + measName + ":ALL?", &measResult);
    return error;
}

void clsVisa::sendInstrument(visa::ViSession vi, const std::string& text)
{
    visa_.printLine(vi, text);
}

}  // namespace burstwise
