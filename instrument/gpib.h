#pragma once

#include "instrument/instrument_record.h"
#include "instrument/timeout.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "platform/system_clock.h"
#include "visa/visa.h"

#include <array>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace instrument {

class InstrInfoTable;
class VisaSession;
struct InstrumentCall;

// The one way the program reaches its instruments. Check finds and identifies them on the GPIB
// bus and fills the instrument record; cmd and Query send one command or query each, opening and
// closing their own VISA sessions, and report failures to the user rather than to the caller.
//
// One fault is one message, naming the instrument and the command it failed on. An instrument
// found not there is not addressed again until Check finds it (Answering). A call the engineer
// cut off (platform::Clock::leaveCall) is no fault and is not reported, nor is any failure once
// the program's end was asked for (Quit): the caller still sees each as failed.
//
// A failure that must end the program (no VISA library, no power meter or test set, a broken
// instrument table) is shown to the user and then thrown as platform::ProgramEnd.
class clsGPIB {
public:
    // `localNow` stamps the time of day a restart began (RestartUnderWay).
    clsGPIB(visa::Visa& visa, platform::Prompter& prompter, platform::Clock& clock, InstrumentRecord& record,
            std::filesystem::path instrInfoPath, std::function<std::tm()> localNow = platform::LocalNow);

    // Searches the bus, identifies the instruments and reads the test set. Returns true. An
    // instrument it finds answers again. A restart under way (WaitForRestart) is waited out first,
    // for a restarting instrument is not on the bus; the engineer may cut that wait off
    // (platform::Clock::leaveCall): nothing is searched then, and Check returns false.
    bool Check();

    // Waits the prescribed time of a restart the program has just begun (platform::Clock::waitFor,
    // with its purpose shown). The engineer may leave the wait (platform::WaitLeft, passed on): the
    // instrument restarts all the same, and until its prescribed time is over, every call to it and
    // every Check first waits for the rest, shown with the same purpose, and may be cut off as any
    // call; on the way out of the program (Quit) such a call fails at once, unreported. So nothing
    // is sent to an instrument not back yet, and it is not searched for and found missing.
    void WaitForRestart(int instrument, std::int64_t ms, const std::string& purpose);

    // A restart the engineer left the wait of and that is not over yet: what it is for (the wait's
    // purpose) and the local time of day it began.
    struct Restarting {
        std::string purpose;
        std::tm since;
    };
    std::optional<Restarting> RestartUnderWay(int instrument) const;

    // For a restart that may outlast its prescribed wait: asks the instrument `query` quietly (as
    // QuietQuery: nothing shown while nobody answers) every kAskAgainMs until it answers or `ms`
    // have passed, the wait shown with `purpose` and the time left. The reply; nothing when it has
    // not answered by then. The engineer may leave the wait as WaitForRestart's (platform::WaitLeft,
    // passed on): until `ms` are over, every call to the instrument waits for the rest first.
    std::optional<std::string> AskUntilAnswered(int instrument, std::string_view query, std::int64_t ms,
                                                const std::string& purpose);

    // Sends one command; a failure is shown to the user and the call returns normally.
    void cmd(int instrument, std::string_view command, Timeout timeout = {});

    // Sends one query and returns the reply without its line feed; "" after a failure, which
    // has been shown to the user.
    std::string Query(int instrument, std::string_view query, Timeout timeout = {});

    // Query for an answer that takes the instrument long (a self test): the reply is waited for
    // in short reads with the window's events let through between them, up to `limitMs` in all at
    // the clock's pace, while the clock's wait display shows `purpose` and the time left to the
    // limit. Failures are shown and returned as Query's are; the engineer's close box or Abort in
    // one of those events (platform::Clock::leaveCall) ends it there, failed and unreported.
    std::string LongQuery(int instrument, std::string_view query, std::int64_t limitMs, platform::Clock& clock,
                          const std::string& purpose);

    // Asks for something only worth recording (a sensor's identity): nothing is shown when it
    // fails, and the error queue is cleared after it, so an instrument that does not know the
    // query is left as it was. Nothing when no reply came.
    std::optional<std::string> QuietQuery(int instrument, std::string_view query, Timeout timeout = {});

    // A batch whose errors are read once at its end, for the cells of a calibration file: no
    // "*cls" follows a command and no "syst:err?" a query, so what the instrument refused stays in
    // its error queue until QueuedError reads it (an instrument clears the queue at "*cls").
    // Bus failures are shown and returned as cmd's and Query's are.
    void cmdInBatch(int instrument, std::string_view command, Timeout timeout = {});
    std::string QueryInBatch(int instrument, std::string_view query, Timeout timeout = {});
    // Reads the instrument's error queue once and clears it: nothing when it held no error, else
    // the instrument's text of its first entry. A queue that cannot be read (the user has been
    // told) is a failure as well, and says so.
    std::optional<std::string> QueuedError(int instrument);

    // Reads the active test application's identity into the record again, after something (an
    // application switch) changed it, so what the windows and reports show follows the test set.
    void ReadTestApplication();
    // Marks the record's test application as not known (a restart not seen to its end): the
    // windows show no application, and the next Check reads it again.
    void ForgetTestApplication();

    // Port and source configuration 1 to 4 found by Check.
    int Config() const { return config_; }

    // Whether the last cmd or Query failed (the user has been told). A run that writes a file
    // into the test set stops at the first failure instead of sending the rest into the void.
    bool LastCallFailed() const { return lastCallFailed_; }
    // Whether the last call failed because the engineer cut it off (platform::Clock::leaveCall):
    // no fault of the instrument, and nothing to tell; the run that made it stops as asked.
    bool LastCallCutOff() const { return lastCallCutOff_; }

    // Whether the instrument answers, as far as the program knows. One that a call found not there
    // (the call failed on the bus and a serial poll right after it got no answer either: nobody
    // listening at its address, the connection lost, no session) does not answer until Check
    // finds it again: calls to it fail at once, with no wait and no message (LastCallFailed, an
    // empty reply), for the engineer was told at the call it failed on. A reply that came late or
    // not at all from an instrument that still answers the poll, and an error the instrument
    // itself reports, leave it answering.
    bool Answering(int instrument) const { return !NotAnsweringSince(instrument); }
    // The command or query at which an instrument that does not answer was found not there;
    // nothing while it answers.
    const std::optional<std::string>& NotAnsweringSince(int instrument) const;

    const std::string& PMAddress() const { return pmAddress_; }
    const std::string& TSAddress() const { return tsAddress_; }
    const std::string& SGAddress() const { return sgAddress_; }

    static constexpr std::uint32_t kCmdTimeoutMs = 2000;
    static constexpr std::uint32_t kQueryTimeoutMs = 40000;
    // Each read of a LongQuery: short, so the window's events are let through often.
    static constexpr std::uint32_t kLongQueryReadMs = 200;
    static constexpr std::size_t kReplyBufferLength = 512;
    static constexpr std::uint32_t kOwnErrorTimeoutMs = 500;
    // The serial poll after a failed call that tells an instrument still there from one that is not.
    static constexpr std::uint32_t kPresenceTimeoutMs = 1000;
    // A restart under way is waited out in slices this long at most, so a cut-off ends it soon.
    static constexpr std::int64_t kRestartSliceMs = 100;
    // AskUntilAnswered asks this often, each ask given this long to be answered.
    static constexpr std::int64_t kAskAgainMs = 5000;
    static constexpr std::uint32_t kAskTimeoutMs = 2000;

private:
    visa::ViSession openDefaultRM();
    // False, the call failed at once, when the instrument does not answer.
    bool mayCall(int instrument);
    // Waits out the instrument's restart under way, if any, within the call `going`. False when the
    // call was cut off meanwhile or the program is ending: the call failed (LastCallCutOff), and
    // nothing is reported.
    bool restartOver(int instrument, const platform::Clock::CallInProgress& going);
    // After a call that failed on the bus: true when the instrument is not there (see Answering),
    // which it then stays for every later call until Check finds it.
    bool foundGone(int instrument, InstrumentCall& call, std::string_view command);
    // Shows a failure of a call to the engineer, unless the program is ending; one that found the
    // instrument gone says that nothing more is sent to it.
    void report(int instrument, const std::string& failure, bool gone);
    void send(int instrument, std::string_view command, Timeout timeout, bool clearAfter);
    std::string ask(int instrument, std::string_view query, Timeout timeout, bool checkQueue);
    // The end of a query whose read ended with `status`: its failure shown, or (unless in a
    // batch) the error queue read and cleared, and the reply returned.
    std::string replied(int instrument, std::string_view query, InstrumentCall& call, visa::ViStatus readStatus,
                        std::string reply, bool checkQueue = true);
    void identify(visa::ViSession rm, const std::string& resource, const InstrInfoTable& table);
    // "The test set could not be found. Program will end.", with what answered but was made no
    // instrument by the table, and why.
    std::string notFound(int instrument) const;
    void readTestSet(VisaSession& session);
    void checkRfOutOnlyPort(int firmwareLevel);
    bool catalogueHasAuxLevelFile();
    void askToCalibrateInOutOnly();
    const std::string& address(int instrument) const;
    // After a read that failed: the instrument's own first error, as a sentence for the message;
    // "" when it holds none or does not answer within kOwnErrorTimeoutMs.
    std::string instrumentsOwnError(int instrument, InstrumentCall& call);
    [[noreturn]] void endProgram(const std::string& title, const std::string& text);
    long long integerReply(std::string_view query, const std::string& reply);

    visa::Visa& visa_;
    platform::Prompter& prompter_;
    platform::Clock& clock_;
    InstrumentRecord& record_;
    std::filesystem::path instrInfoPath_;
    std::string pmAddress_;
    std::string tsAddress_;
    std::string sgAddress_;
    // What answered in the last search but is no instrument by the table: where, its identity, why.
    std::vector<std::string> unidentified_;
    int config_ = 0;
    bool lastCallFailed_ = false;
    bool lastCallCutOff_ = false;
    // By instrument number: the command each one that does not answer was found gone at.
    std::array<std::optional<std::string>, 3> notAnsweringSince_{};
    std::function<std::tm()> localNow_;
    struct Restart {
        std::int64_t untilMs;  // on the clock
        std::int64_t totalMs;  // the whole wait on the clock, of which the rest is shown as its part
        Restarting shown;
    };
    // By instrument number: the restart each one is in whose wait the engineer left.
    std::array<std::optional<Restart>, 3> restarts_{};
    // By instrument number: when its last restart began (WaitForRestart).
    std::array<std::tm, 3> restartsBegan_{};
};

}  // namespace instrument
