/*
 * Finds the power meter, test set and signal generator on the bus and carries the program's
 * commands and queries to them. Check comes first, because it fills the addresses that the calls
 * look up and, through identify, the shared record of what was found. A call then passes two
 * gates, mayCall for an instrument marked as gone and restartOver for one still restarting, before
 * it opens a VISA session of its own. lastCallFailed_ and lastCallCutOff_ hold the outcome of cmd,
 * Query and LongQuery. Failures the program cannot go on from end it by a ProgramEnd exception.
 */
#include "instrument/gpib.h"

#include "instrument/instr_info.h"
#include "instrument/ta_models.h"
#include "instrument/visa_session.h"
#include "platform/program_end.h"
#include "platform/text.h"

#include <algorithm>

namespace instrument {
namespace {

using platform::mid;
using platform::withoutLineFeed;

constexpr const char* kNotification = "Notification";
constexpr const char* kSearchExpression = "GPIB[0-9]*::?*INSTR";
constexpr const char* kAuxLevelFile = "rfsrc1_aux_level_sys_loss";

// Field `n` (0-based) of a comma-separated reply, "" when the reply has fewer fields.
std::string field(const std::string& reply, std::size_t n)
{
    const std::vector<std::string> fields = platform::split(reply, ',');
    return n < fields.size() ? fields[n] : std::string();
}

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// Where an instrument number's facts are kept: any number but the power meter's and the test
// set's is the signal generator.
std::size_t slotOf(int instrument)
{
    return static_cast<std::size_t>(instrument == kPowerMeter || instrument == kTestSet ? instrument : kSignalGenerator);
}

// The command a message names, as it was sent.
std::string quoted(std::string_view command)
{
    return " (\"" + std::string(command) + "\")";
}

// What a call waits for, as a wait on it that lasts shows it: "Waiting for the power meter to
// answer "read?"".
std::string waitingFor(int instrument, const char* what, std::string_view message)
{
    return "Waiting for the " + InstrumentName(instrument) + " to " + what + " \"" + std::string(message) + "\"";
}

// The library's text for a status, asked through `object`; our own words when it has none, so a
// failure message never ends in an empty error text.
std::string statusText(visa::Visa& visa, visa::ViObject object, visa::ViStatus status)
{
    std::string text;
    if (visa::failed(visa.statusDesc(object, status, &text)) || text.empty())
        text = visa::describeStatus(status);
    return text;
}

}  // namespace

// The VISA objects of one cmd or Query: a fresh resource manager and a session on the address
// with the call's time-out. Opening results are not checked: a session that did not open makes
// the first write fail, and that failure is what the user is told.
struct InstrumentCall {
    InstrumentCall(visa::Visa& visa, const std::string& address, std::uint32_t timeoutMs)
        : api(visa), rm(visa), session(visa)
    {
        visa.openDefaultRM(rm.out());
        visa.open(rm.get(), address, visa::VI_NO_LOCK, visa::VI_TMO_IMMEDIATE, session.out());
        visa.setAttribute(session.get(), visa::VI_ATTR_TMO_VALUE, timeoutMs);
    }

    // The session goes before the resource manager it was opened through, since closing the
    // manager first would take the session with it.
    void close()
    {
        session.close();
        rm.close();
    }

    // The failure's status text; the device is cleared and both objects closed. A session that
    // never opened (an instrument Check did not find) can describe nothing, so then the resource
    // manager is asked.
    std::string clearAndClose(visa::ViStatus status)
    {
        const visa::ViObject describer = session.get() != visa::VI_NULL ? session.get() : rm.get();
        const std::string text = statusText(api, describer, status);
        api.clear(session.get());
        close();
        return text;
    }

    visa::Visa& api;
    VisaSession rm;
    VisaSession session;
};

clsGPIB::clsGPIB(visa::Visa& visa, platform::Prompter& prompter, platform::Clock& clock, InstrumentRecord& record,
                 std::filesystem::path instrInfoPath, std::function<std::tm()> localNow)
    : visa_(visa),
      prompter_(prompter),
      clock_(clock),
      record_(record),
      instrInfoPath_(std::move(instrInfoPath)),
      localNow_(std::move(localNow))
{
}

// Shows the message, then throws, so control does not come back. Callers build on that:
// integerReply dereferences its value right after the branch that handles a missing one.
void clsGPIB::endProgram(const std::string& title, const std::string& text)
{
    prompter_.tell(title, text);
    throw platform::ProgramEnd(text);
}

// Waits out the pending restarts before anything is forgotten, so a check that is left during such
// a wait returns false with the old addresses still in place. Past that point the addresses are
// emptied, the bus is searched and each resource goes through identify. A missing power meter or
// test set ends the program; a missing signal generator does not, and its address stays empty.
bool clsGPIB::Check()
{
    for (int instrument : {kPowerMeter, kTestSet, kSignalGenerator}) {
        const platform::Clock::CallInProgress going(clock_);
        if (!restartOver(instrument, going))
            return false;
    }
    pmAddress_.clear();
    tsAddress_.clear();
    sgAddress_.clear();
    unidentified_.clear();

    VisaSession rm(visa_);
    *rm.out() = openDefaultRM();

    InstrInfoTable table;
    try {
        table = InstrInfoTable::load(instrInfoPath_);
    } catch (const InstrInfoError& error) {
        endProgram(kNotification, std::string(error.what()) + " Program will end.");
    }

    VisaSession findList(visa_);
    std::uint32_t count = 0;
    std::string resource;
    visa::ViStatus status = visa_.findRsrc(rm.get(), kSearchExpression, findList.out(), &count, &resource);
    // The search ends at the first error of the find list, whichever it is, and never goes past
    // the count the search reported: a library that keeps answering cannot hold the program.
    for (std::uint32_t handled = 0; handled < count && !visa::failed(status); ++handled) {
        identify(rm.get(), resource, table);
        if (handled + 1 < count)
            status = visa_.findNext(findList.get(), &resource);
    }
    findList.close();
    rm.close();

    if (pmAddress_.empty())
        endProgram(prompter_.programTitle(), notFound(kPowerMeter));
    if (tsAddress_.empty())
        endProgram(prompter_.programTitle(), notFound(kTestSet));

    if (!record_.TAInfoRead)
        ReadTestApplication();
    return true;
}

visa::ViSession clsGPIB::openDefaultRM()
{
    visa::ViSession rm = visa::VI_NULL;
    visa::ViStatus status = visa::VI_SUCCESS;
    try {
        status = visa_.openDefaultRM(&rm);
    } catch (const visa::LibraryError& error) {
        if (error.libraryMissing())
            endProgram(kNotification, "No software for GPIB seems to be installed. "
                                      "Specifically, the correct Visa32.dll is not installed. Program will end.");
        endProgram(kNotification,
                   std::string("The following GPIB error occurred:  ") + error.what() + "Program will End.");
    }
    if (visa::failed(status)) {
        endProgram(kNotification, "The following VISA initialization error has occurred: " +
                                      statusText(visa_, rm, status) + "Program will end.");
    }
    return rm;
}

// Decides from the "*idn?" reply and the table which instrument a resource is, then stores its
// address and facts under that number. A resource that does not answer is skipped without a
// message; one that answers but fits no line is remembered for notFound's text. When two resources
// have the same type, the later one replaces the earlier.
void clsGPIB::identify(visa::ViSession rm, const std::string& resource, const InstrInfoTable& table)
{
    VisaSession session(visa_);
    visa_.open(rm, resource, visa::VI_NO_LOCK, visa::VI_TMO_IMMEDIATE, session.out());
    session.writeLine("*cls");
    std::string idn;
    if (visa::failed(session.queryLine("*idn?", &idn, kReplyBufferLength)))
        return;
    idn = withoutLineFeed(idn);

    if (const std::optional<std::string> why = table.whyNoInstrument(idn)) {
        unidentified_.push_back(resource + " answered \"" + idn + "\". " + *why);
        return;
    }
    // Dereferenced below without a null test, so whyNoInstrument must have a reason, and take the
    // return above, for any reply that match finds no line for.
    const InstrInfoTable::ModelLine* line = table.match(idn);
    int number = 0;
    if (line->type == "Power Meter") {
        number = kPowerMeter;
        pmAddress_ = resource;
    } else if (line->type == "Test Set") {
        number = kTestSet;
        tsAddress_ = resource;
    } else {
        number = kSignalGenerator;
        sgAddress_ = resource;
    }
    record_.CurrentInstr = number;
    const auto slot = static_cast<std::size_t>(number);
    record_.InstrType[slot] = line->type;
    record_.InstrModel[slot] = field(idn, 1);
    if (number == kTestSet)
        record_.InstrModel[slot] = mid(record_.InstrModel[slot], 1, 4);
    record_.InstrSerial[slot] = field(idn, 2);
    record_.InstrIdentity[slot] = idn;
    record_.InstrFound[slot] = true;
    // The gone mark has to be lifted, and tsAddress_ set, before readTestSet runs: its catalogue
    // check goes through Query, which refuses an instrument marked as gone and looks the address
    // up.
    notAnsweringSince_[slot].reset();

    if (number == kTestSet)
        readTestSet(session);
}

std::string clsGPIB::notFound(int instrument) const
{
    std::string text = "The " + InstrumentName(instrument) + " could not be found. Program will end.";
    if (unidentified_.empty())
        return text;
    // A typing error in the table is found here, not by trying every instrument in turn.
    std::error_code ignored;
    text += "\r\n\r\nNo line of " + std::filesystem::absolute(instrInfoPath_, ignored).string() + " made a " +
            InstrumentName(instrument) + " of what answered:";
    for (const std::string& instrumentAnswered : unidentified_)
        text += "\r\n" + instrumentAnswered;
    return text;
}

// Reads the interface, options and hardware facts over the session identify already holds. A
// failed query gives "" and is not reported here; the two numbers go through integerReply, which
// ends the program when a reply is not a whole number.
void clsGPIB::readTestSet(VisaSession& session)
{
    const auto ask = [&session](std::string_view query) {
        std::string reply;
        if (visa::failed(session.queryLine(query, &reply, kReplyBufferLength)))
            return std::string();
        return withoutLineFeed(reply);
    };

    const std::string part = ask("pl13:latc:rfint:eeprom:part_number?");
    // mid counts from 1, so K320040017 becomes K3200-40017, the form of part number that
    // clsChanData::ChannelFileName tells apart.
    record_.RFIntPartNumber = mid(part, 1, 5) + "-" + mid(part, 6, 5);
    record_.RFIntSerialNumber = mid(ask("pl13:latc:rfint:eeprom:serial_num?"), 1, 11);
    record_.TestSetOptions = ask("*opt?");
    record_.RFSource2Present = contains(record_.TestSetOptions, "RF Source 2");

    const char* hwiQuery = "pl13:latc:rfint:eeprom:fwv:hwi?";
    const long long hardwareIndex = integerReply(hwiQuery, ask(hwiQuery));
    if (hardwareIndex > 8)
        record_.RFOutOnlyHardware = true;
    // Configurations run from 1 to 4: RF source 2 adds 1 and the RF OUT ONLY hardware adds 2.
    // Hardware index 9 with RF source 2 gives 4, index 8 without it gives 1, so a value above 2
    // means that the port is there.
    config_ = 1 + (record_.RFSource2Present ? 1 : 0) + (hardwareIndex > 8 ? 2 : 0);

    const char* moduleQuery = "pl13:vers:mod:data? 12";
    const std::string moduleData = ask(moduleQuery);
    if (platform::split(moduleData, ',').size() < 6)
        endProgram(kNotification, std::string("The test set's reply to \"") + moduleQuery +
                                      "\" has fewer than six fields: \"" + moduleData +
                                      "\". Program will end.");
    const long long firmwareLevel = integerReply(moduleQuery, field(moduleData, 5));

    checkRfOutOnlyPort(static_cast<int>(firmwareLevel));
}

long long clsGPIB::integerReply(std::string_view query, const std::string& reply)
{
    const std::optional<long long> value = platform::parseInteger(reply);
    if (!value)
        endProgram(kNotification, "The test set's reply to \"" + std::string(query) +
                                      "\" is not a whole number: \"" + reply + "\". Program will end.");
    return *value;
}

// Asks at most once. A yes to the first question takes config_ down to 1 or 2, so the second
// condition fails; any other answer does not return. The catalogue is read only while config_ is
// above 2, which spares its queries for a test set without the port.
void clsGPIB::checkRfOutOnlyPort(int firmwareLevel)
{
    if (firmwareLevel < 9 && config_ > 2)
        askToCalibrateInOutOnly();
    if (config_ > 2 && !catalogueHasAuxLevelFile())
        askToCalibrateInOutOnly();
}

bool clsGPIB::catalogueHasAuxLevelFile()
{
    const char* countQuery = "pl13:vers:calf:coun?";
    const long long count = integerReply(countQuery, Query(kTestSet, countQuery));
    // Names are numbered from 0, so a count of 3 asks for 0, 1 and 2, one query each, and the loop
    // stops at the first match.
    for (long long index = 0; index < count; ++index) {
        if (contains(Query(kTestSet, "pl13:vers:calf:name? " + std::to_string(index)), kAuxLevelFile))
            return true;
    }
    return false;
}

void clsGPIB::askToCalibrateInOutOnly()
{
    const platform::Answer answer = prompter_.ask(
        {kNotification,
         "The test set has an available RF OUT ONLY port but does not "
         "have the firmware to operate it with this test application. "
         "If you want to calibrate the RF OUT ONLY port, change to a "
         "test application which can accept the RF OUT ONLY port. Do you "
         "want to continue on calibrating only the RF IN/OUT port?",
         platform::Buttons::YesNo});
    if (answer != platform::Answer::Yes)
        throw platform::ProgramEnd("RF OUT ONLY port not usable; the user chose to stop");
    // Takes the port's 2 off again: 4 becomes 2 and 3 becomes 1. RFOutOnlyHardware in the record
    // stays true, since the hardware is unchanged.
    config_ = 1 + (record_.RFSource2Present ? 1 : 0);
}

void clsGPIB::ReadTestApplication()
{
    record_.TAModel = mid(Query(kTestSet, "syst:curr:ta:mod?"), 2, 5);
    record_.TADescription = TA_App_Desc(record_.TAModel);
    record_.TARevision = Query(kTestSet, "syst:appl:curr:rev?");
    const std::string catalogue = Query(kTestSet, "SYST:APPL:CAT:REV? '" + record_.TADescription + "'");
    // Keeps characters 4 to 8 of the reply: seven from the second on, then those from the third of
    // them. A reply of "A.04.02" with its quotes would give A.04.02 first and 04.02 in the end.
    record_.TARevNumber = mid(mid(catalogue, 2, 7), 3);
    record_.TAInfoRead = true;
}

void clsGPIB::ForgetTestApplication()
{
    record_.TAModel.clear();
    record_.TADescription.clear();
    record_.TARevision.clear();
    record_.TARevNumber.clear();
    record_.TAInfoRead = false;
}

const std::string& clsGPIB::address(int instrument) const
{
    if (instrument == kPowerMeter)
        return pmAddress_;
    if (instrument == kTestSet)
        return tsAddress_;
    return sgAddress_;
}

const std::optional<std::string>& clsGPIB::NotAnsweringSince(int instrument) const
{
    return notAnsweringSince_[slotOf(instrument)];
}

bool clsGPIB::mayCall(int instrument)
{
    if (Answering(instrument))
        return true;
    lastCallFailed_ = true;
    return false;
}

// The end time is fixed before the wait, so when the wait is left the rest can be kept in
// restarts_ and served by the next call's restartOver. Of 60000 ms at normal pace, left after
// 20000, up to 40000 remain for that call. The start is stored even for a wait that runs out,
// because AskUntilAnswered takes it up.
void clsGPIB::WaitForRestart(int instrument, std::int64_t ms, const std::string& purpose)
{
    const std::int64_t untilMs = clock_.nowMs() + clock_.pacedMs(ms);
    const std::tm since = localNow_();
    restartsBegan_[slotOf(instrument)] = since;
    try {
        clock_.waitFor(ms, purpose);
    } catch (const platform::WaitLeft&) {
        restarts_[slotOf(instrument)] = Restart{untilMs, clock_.pacedMs(ms), {purpose, since}};
        throw;
    }
}

std::optional<clsGPIB::Restarting> clsGPIB::RestartUnderWay(int instrument) const
{
    const std::optional<Restart>& restart = restarts_[slotOf(instrument)];
    if (!restart || restart->untilMs <= clock_.nowMs())
        return std::nullopt;
    return restart->shown;
}

// Asks first and looks at the time afterwards, so even a wait of 0 ms asks once. A reply ends it,
// the limit gives nullopt, and leaving the wait stores the rest as a restart, with the start that
// WaitForRestart recorded.
std::optional<std::string> clsGPIB::AskUntilAnswered(int instrument, std::string_view query, std::int64_t ms,
                                                     const std::string& purpose)
{
    const std::int64_t untilMs = clock_.nowMs() + clock_.pacedMs(ms);
    // Shown once the instrument is seen not to be back, so one that is flashes nothing; one display
    // for the whole wait, inside which the waits between the asks show nothing of their own.
    std::optional<platform::Clock::ShownWait> shown;
    for (;;) {
        if (std::optional<std::string> reply = QuietQuery(instrument, query, kAskTimeoutMs))
            return reply;
        const std::int64_t leftMs = untilMs - clock_.nowMs();
        if (leftMs <= 0)
            return std::nullopt;
        if (!shown)
            shown.emplace(clock_, purpose, leftMs);
        clock_.reportWaitLeft(leftMs);
        try {
            // leftMs is already at the bench's pace and waitFor applies the pace itself, so
            // prescribedMs turns it back first. The min keeps the last pause from running past the
            // deadline.
            clock_.waitFor(std::min(kAskAgainMs, clock_.prescribedMs(leftMs)), purpose);
        } catch (const platform::WaitLeft&) {
            restarts_[slotOf(instrument)] =
                Restart{untilMs, clock_.pacedMs(ms), {purpose, restartsBegan_[slotOf(instrument)]}};
            throw;
        }
    }
}

// Serves what remains of a restart whose wait was left, and lets the call through once it is over.
// If the call is left too, or the program is ending, it is marked failed and cut off, and the
// entry stays so that a later call waits for the remainder.
bool clsGPIB::restartOver(int instrument, const platform::Clock::CallInProgress& going)
{
    std::optional<Restart>& restart = restarts_[slotOf(instrument)];
    if (!restart)
        return true;
    const auto left = [&restart, this] { return restart->untilMs - clock_.nowMs(); };
    bool over = !clock_.endRequested();
    if (over) {
        // The bar shows the part of the whole wait already over; a rest too short to show shows nothing.
        std::optional<platform::Clock::ShownWait> shown;
        if (left() > platform::Clock::kShownWaitMs)
            shown.emplace(clock_, restart->shown.purpose, restart->totalMs);
        // Waits in slices of at most kRestartSliceMs so that going.left() is looked at in between.
        // The time left is read anew each round, so slices that run long do not add up.
        for (std::int64_t leftMs = left(); leftMs > 0 && over; leftMs = left()) {
            clock_.reportWaitLeft(leftMs);
            clock_.waitMs(clock_.prescribedMs(std::min(leftMs, kRestartSliceMs)));
            over = !going.left();
        }
    }
    if (over) {
        restart.reset();
        return true;
    }
    lastCallFailed_ = true;
    lastCallCutOff_ = true;
    return false;
}

// Run after a failure, while the session is still open. Success of the poll is what counts, not
// the status byte. A failed poll stores the unanswered command as the mark that makes mayCall
// refuse the instrument until identify lifts it.
bool clsGPIB::foundGone(int instrument, InstrumentCall& call, std::string_view command)
{
    // A serial poll is answered past the message exchange, so an instrument busy with a long
    // operation, or holding a reply that comes late, still shows it is there.
    visa_.setAttribute(call.session.get(), visa::VI_ATTR_TMO_VALUE, kPresenceTimeoutMs);
    std::uint16_t statusByte = 0;
    if (!visa::failed(visa_.readStb(call.session.get(), &statusByte)))
        return false;
    notAnsweringSince_[slotOf(instrument)] = std::string(command);
    return true;
}

void clsGPIB::report(int instrument, const std::string& failure, bool gone)
{
    // Quit: what fails on the way out (or was cut off by the end) is no news to the engineer.
    if (clock_.endRequested())
        return;
    const std::string name = InstrumentName(instrument);
    prompter_.tell(kNotification, gone ? failure + " The " + name +
                                             " does not answer: nothing more is sent to it until Query "
                                             "Instrument finds it again."
                                       : failure);
}

void clsGPIB::cmd(int instrument, std::string_view command, Timeout timeout)
{
    send(instrument, command, timeout, true);
}

// Leaves out the "*cls" that cmd sends after a success. That command empties the error queue, so
// only without it can QueuedError still find the batch's errors afterwards.
void clsGPIB::cmdInBatch(int instrument, std::string_view command, Timeout timeout)
{
    send(instrument, command, timeout, false);
}

void clsGPIB::send(int instrument, std::string_view command, Timeout timeout, bool clearAfter)
{
    lastCallCutOff_ = false;
    if (!mayCall(instrument))
        return;
    const platform::Clock::CallInProgress going(clock_, waitingFor(instrument, "take", command));
    if (!restartOver(instrument, going))
        return;
    InstrumentCall call(visa_, address(instrument), timeout.orDefault(kCmdTimeoutMs));
    const visa::ViStatus status = call.session.writeLine(command);
    lastCallFailed_ = status != visa::VI_SUCCESS;
    if (!lastCallFailed_) {
        if (clearAfter)
            call.session.writeLine("*cls");
        return;
    }
    // Asked before the failure is examined: a write broken off because the call was left says
    // nothing about the instrument, so it is neither polled nor reported.
    if (going.left()) {
        lastCallCutOff_ = true;
        return;
    }
    // Any status but success counts, warnings included.
    const bool gone = foundGone(instrument, call, command);
    const std::string text = call.clearAndClose(status);
    report(instrument,
           "Encountered an error while sending a command to the " + InstrumentName(instrument) + quoted(command) +
               ". The error is " + text,
           gone);
}

std::string clsGPIB::Query(int instrument, std::string_view query, Timeout timeout)
{
    return ask(instrument, query, timeout, true);
}

std::string clsGPIB::QueryInBatch(int instrument, std::string_view query, Timeout timeout)
{
    return ask(instrument, query, timeout, false);
}

std::string clsGPIB::ask(int instrument, std::string_view query, Timeout timeout, bool checkQueue)
{
    lastCallCutOff_ = false;
    if (!mayCall(instrument))
        return {};
    const platform::Clock::CallInProgress going(clock_, waitingFor(instrument, "answer", query));
    if (!restartOver(instrument, going))
        return {};
    InstrumentCall call(visa_, address(instrument), timeout.orDefault(kQueryTimeoutMs));
    std::string reply;
    const visa::ViStatus status = call.session.queryLine(query, &reply, kReplyBufferLength);
    return replied(instrument, query, call, status, std::move(reply), checkQueue);
}

// Query reads the queue once more and sends "*cls" after the reply, so only the oldest entry comes
// back and the rest are dropped. +0,"No error" gives nullopt; -222,"Data out of range" comes back
// whole, and so does an entry with no number at its start.
std::optional<std::string> clsGPIB::QueuedError(int instrument)
{
    const std::string entry = Query(instrument, "syst:err?");
    if (lastCallFailed_)
        return "its error queue could not be read";
    const std::optional<double> code = platform::leadingDecimal(entry);
    if (code && *code == 0)
        return std::nullopt;
    return entry;
}

// Writes the query once and then only reads, in steps of kLongQueryReadMs, because sending it
// again could start the operation over. A read that times out means not ready yet; any other
// status ends the loop, as does the limit. The limit is looked at after a read, so the total can
// run over by one step: were the limit 10000 ms and a step 1000, a read begun at 9500 would end at
// 10500.
std::string clsGPIB::LongQuery(int instrument, std::string_view query, std::int64_t limitMs, platform::Clock& clock,
                               const std::string& purpose)
{
    lastCallCutOff_ = false;
    if (!mayCall(instrument))
        return {};
    const platform::Clock::CallInProgress going(clock_);
    if (!restartOver(instrument, going))
        return {};
    InstrumentCall call(visa_, address(instrument), kLongQueryReadMs);
    std::string reply;
    visa::ViStatus status = call.session.writeLine(query);
    const std::int64_t start = clock.nowMs();
    // The instrument's operation keeps the bench's pace, and so does the wait for it.
    const std::int64_t limit = clock.pacedMs(limitMs);
    if (status == visa::VI_SUCCESS) {
        // Shown once the instrument is seen to take its time, so a quick answer flashes nothing.
        std::optional<platform::Clock::ShownWait> shown;
        for (;;) {
            status = call.session.readLine(&reply, kReplyBufferLength);
            const std::int64_t elapsed = clock.nowMs() - start;
            if (status != visa::VI_ERROR_TMO || elapsed >= limit)
                break;
            if (!shown)
                shown.emplace(clock, purpose, limit);
            clock.reportWaitLeft(limit - elapsed);
            clock.pumpEvents();
            if (going.left())
                break;
        }
    }
    return replied(instrument, query, call, status, std::move(reply));
}

std::string clsGPIB::replied(int instrument, std::string_view query, InstrumentCall& call, visa::ViStatus readStatus,
                             std::string reply, bool checkQueue)
{
    const std::string readingError =
        "Encountered an error while making a reading with the " + InstrumentName(instrument) + quoted(query);
    // Taken as failed from the start, so the early returns below need no line of their own for it;
    // the two successful ends set it back to false.
    lastCallFailed_ = true;
    if (readStatus != visa::VI_SUCCESS) {
        if (clock_.callLeft()) {
            lastCallCutOff_ = true;
            return {};
        }
        const bool gone = foundGone(instrument, call, query);
        // Whatever went wrong, the user is told it timed out; no device clear on this path. What the
        // instrument itself says of it (an initiate it ignored) is what the engineer can act on.
        const std::string own = gone ? std::string() : instrumentsOwnError(instrument, call);
        call.close();
        report(instrument, readingError + ". The error is 'Instrument Timeout'." + own, gone);
        return {};
    }
    // The reply is complete here. Reading the queue now would take out an entry that a later
    // QueuedError is to find.
    if (!checkQueue) {
        call.close();
        lastCallFailed_ = false;
        return withoutLineFeed(std::move(reply));
    }

    // The reading counts only if this second exchange on the session works as well; its status
    // decides, not the entry's text.
    std::string errorQueue;
    const visa::ViStatus status = call.session.queryLine("syst:err?", &errorQueue, kReplyBufferLength);
    if (status != visa::VI_SUCCESS) {
        if (clock_.callLeft())
            return {};
        const bool gone = foundGone(instrument, call, query);
        const std::string text = call.clearAndClose(status);
        report(instrument, readingError + ". The error is " + text, gone);
        return {};
    }
    call.session.writeLine("*cls");
    lastCallFailed_ = false;
    return withoutLineFeed(std::move(reply));
}

// Needs the open session, so replied calls it before close. It sets a time-out of its own because
// foundGone's poll has left the session with the one for presence. An entry -213,"Init ignored"
// becomes a sentence with a leading space, ready to follow the message; a code of 0, an entry
// without a number and a failed read give "".
std::string clsGPIB::instrumentsOwnError(int instrument, InstrumentCall& call)
{
    visa_.setAttribute(call.session.get(), visa::VI_ATTR_TMO_VALUE, kOwnErrorTimeoutMs);
    std::string entry;
    if (call.session.queryLine("syst:err?", &entry, kReplyBufferLength) != visa::VI_SUCCESS)
        return {};
    entry = withoutLineFeed(std::move(entry));
    const std::optional<double> code = platform::leadingDecimal(entry);
    if (!code || *code == 0)
        return {};
    return " The " + InstrumentName(instrument) + " reports " + entry + ".";
}

// nullopt stands for no answer, so an empty reply can be told from none. A failed exchange is
// neither reported nor noted in lastCallFailed_, which lets AskUntilAnswered ask repeatedly while
// an instrument restarts.
std::optional<std::string> clsGPIB::QuietQuery(int instrument, std::string_view query, Timeout timeout)
{
    // Quiet, so it never finds an instrument gone: the engineer would never have been told.
    if (!Answering(instrument))
        return std::nullopt;
    const platform::Clock::CallInProgress going(clock_, waitingFor(instrument, "answer", query));
    if (!restartOver(instrument, going))
        return std::nullopt;
    InstrumentCall call(visa_, address(instrument), timeout.orDefault(kQueryTimeoutMs));
    std::string reply;
    const bool answered = call.session.queryLine(query, &reply, kReplyBufferLength) == visa::VI_SUCCESS;
    if (!answered && going.left())
        return std::nullopt;
    // The device clear comes before "*cls" so that the unfinished exchange is dropped first and a
    // late reply is not read as the answer to the next query.
    if (!answered)
        call.api.clear(call.session.get());
    call.session.writeLine("*cls");
    if (!answered)
        return std::nullopt;
    return withoutLineFeed(std::move(reply));
}

}  // namespace instrument
