#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace platform {

// Shows a long wait while it lasts: what is being waited for and the time left.
class WaitDisplay {
public:
    virtual ~WaitDisplay() = default;
    virtual void waitStarted(const std::string& purpose, std::int64_t totalMs) = 0;
    virtual void waitLeft(std::int64_t leftMs) = 0;
    virtual void waitEnded() = 0;
};

// The engineer left a prescribed wait (a window's Abort or close box while it lasted): the run that
// waited stops there. What the instrument was doing meanwhile (a restart) goes on without it.
class WaitLeft : public std::runtime_error {
public:
    WaitLeft() : std::runtime_error("the engineer left the wait") {}
};

// Time and the event pump of a run. Runs wait and yield only through this, so the real program
// keeps its window alive during a 200 s wait while a test skips the same wait instantly.
//
// Letting window events run in the middle of a handler means the user can end the program there
// (Quit, or a fatal error in another handler). That end goes through here: once requested, every
// wait and pump, after the events it let run, throws ProgramEnd, so each handler that is waiting
// further up the stack unwinds in turn and none goes on with a program that is ending.
class Clock {
public:
    virtual ~Clock() = default;

    // Milliseconds on a monotonic scale; only differences mean anything.
    virtual std::int64_t nowMs() const = 0;

    // Returns after the given milliseconds, letting window events run meanwhile.
    virtual void waitMs(std::int64_t ms) = 0;

    // Lets pending window events run once, then returns.
    virtual void pumpEvents() = 0;

    // Blocks for the given milliseconds without letting events run, as a blocking instrument
    // call does.
    virtual void sleepMs(std::int64_t ms) = 0;

    // Lets window events run while an instrument call made on another thread is pending. Like
    // pumpEvents it ends the program once that was requested, except for a call made after the
    // request (the clean-up on the way out, which must reach the instruments): that one is waited
    // for with the window painted but without the user's input.
    virtual void pumpDuringCall(bool madeWhileEnding)
    {
        if (!madeWhileEnding)
            pumpEvents();
    }

    // Ends the program with this exit code; the first request counts.
    virtual void requestEnd(int exitCode)
    {
        if (!endCode_)
            endCode_ = exitCode;
    }
    std::optional<int> endRequested() const { return endCode_; }

    // Ends the program because of an error nobody expected, caught where it would otherwise have
    // reached the window system; the top level shows its text.
    void requestEndOnError(std::string what)
    {
        if (!unexpectedError_)
            unexpectedError_ = std::move(what);
        requestEnd(kUnexpectedErrorExit);
    }
    const std::optional<std::string>& unexpectedError() const { return unexpectedError_; }

    // The program's own prescribed waits at the instruments' pace: on a simulated bench whose
    // instrument durations run at a time scale, the program waits to the same scale, so a
    // demonstration does not wait minutes for a test set that rebooted in two seconds. 1 (the
    // default, and always with real instruments): every wait exactly as prescribed.
    void setWaitPace(double pace) { waitPace_ = pace; }
    double waitPace() const { return waitPace_; }
    // A prescribed wait at the pace set: the milliseconds on this clock it lasts.
    std::int64_t pacedMs(std::int64_t ms) const;
    // The other way round: the prescribed wait that lasts these milliseconds on this clock at the
    // pace set, rounded up (so a wait of any length moves the time on).
    std::int64_t prescribedMs(std::int64_t clockMs) const;
    // Holds what a window shows (a "Done" label) for the given milliseconds, letting events run as
    // waitMs does: the engineer reads at the same speed on any bench, so the pace does not shorten it.
    void showForMs(std::int64_t ms);

    // A prescribed wait that says what it waits for. One longer than kShownWaitMs shows its
    // purpose and the time left on the display while it lasts (Quit stays available, as in any
    // wait); shorter ones are waited as waitMs. The engineer may leave it (leaveWait): it then
    // throws WaitLeft at once.
    void waitFor(std::int64_t ms, const std::string& purpose);
    // Ends the prescribed wait going on, from a window's event handler let run during it: the wait
    // throws WaitLeft. False, and nothing remembered, when no such wait is going on.
    bool leaveWait();

    // An instrument call going on, which the engineer may cut off while it lasts; see below.
    class CallInProgress;
    // Cuts off the instrument call going on, from a window's event handler let run during it (the
    // close box, Abort or Quit of a window whose run stops): its wait ends at once where the backend
    // can cut the call off (visa::Visa::cancelPending: sockets and the simulated bench; a VISA
    // library's call runs on to its time-out), the call fails, and its failure is not reported, for
    // it is no fault of the instrument. False, and nothing remembered, when no call is going on.
    // A window that stops its run during a call needs this one line beside its abort:
    //     services.clock.leaveCall();
    bool leaveCall();
    // Whether the engineer cut off the call going on; what waits for the call (visa::ThreadedVisa)
    // cuts it off while this holds.
    bool callLeft() const { return callLeft_; }
    // What the call going on waits for, in the engineer's words ("Waiting for the power meter to answer
    // \"read?\""), for a wait on it that shows; "" when no call says.
    const std::string& callPurpose() const { return callPurpose_; }

    // Shows a long operation of the caller's own (an instrument busy for up to a limit) as waitFor
    // shows a wait, while it lives; see below.
    class ShownWait;
    // Shows work of a known number of steps (the cells of a file written) once it has taken longer
    // than kShownWaitMs, with the time left its pace so far gives; see below.
    class ShownWork;
    // Tells the display, during a wait or operation that shows, how long is left.
    void reportWaitLeft(std::int64_t leftMs);
    // Where long waits are shown (the program's wait indicator); none: nowhere.
    void showWaitsOn(WaitDisplay* display) { display_ = display; }
    static constexpr std::int64_t kShownWaitMs = 1000;
    static constexpr int kUnexpectedErrorExit = 70;

protected:
    // Throws ProgramEnd when the end has been requested.
    void throwIfEnding() const;
    // The wait going on was left: a clock's waitMs returns early then.
    bool waitLeft() const { return leaving_; }
    // A clock's waitMs tells the time left of itself only when it is the wait that waitFor shows:
    // inside an operation that shows (a restart, a store), waitMs is one slice of it, and the
    // operation tells its own time left.
    void reportWaitMsLeft(std::int64_t leftMs);

private:
    std::optional<int> endCode_;
    std::optional<std::string> unexpectedError_;
    double waitPace_ = 1.0;
    WaitDisplay* display_ = nullptr;
    bool showingWait_ = false;
    bool inPrescribedWait_ = false;
    bool waitForShown_ = false;  // the wait of waitFor going on is the one the display shows
    bool leaving_ = false;
    bool inCall_ = false;
    bool callLeft_ = false;
    std::string callPurpose_;
};

// Marks an instrument call (one cmd or Query with everything it sends) as going on while this
// lives, so leaveCall can reach it; what the engineer cut off is forgotten when it goes. A call
// made from an event let run during another (another window's) is one of its own: the one it
// interrupted is as it was when it returns.
class Clock::CallInProgress {
public:
    // `purpose`: what the call waits for, shown when the wait on it lasts (see callPurpose).
    explicit CallInProgress(Clock& clock, std::string purpose = {});
    ~CallInProgress();
    CallInProgress(const CallInProgress&) = delete;
    CallInProgress& operator=(const CallInProgress&) = delete;

    // The engineer cut the call off (leaveCall): it failed, and that is no fault to report.
    bool left() const { return clock_.callLeft_; }

private:
    Clock& clock_;
    bool outerInCall_;
    bool outerLeft_;
    std::string outerPurpose_;
};

// The display shows a wait of `totalMs` while this lives, and stops showing it when it goes, also
// when Quit unwinds the wait; its owner tells the time left with reportWaitLeft. Waits up to
// kShownWaitMs, or inside another shown wait, show nothing.
class Clock::ShownWait {
public:
    ShownWait(Clock& clock, const std::string& purpose, std::int64_t totalMs);
    ~ShownWait();
    ShownWait(const ShownWait&) = delete;
    ShownWait& operator=(const ShownWait&) = delete;
    bool shows() const { return clock_ != nullptr; }

private:
    Clock* clock_;  // none when nothing shows
};

class Clock::ShownWork {
public:
    ShownWork(Clock& clock, std::string purpose, std::int64_t steps);
    ShownWork(const ShownWork&) = delete;
    ShownWork& operator=(const ShownWork&) = delete;

    // One more step is done; the display shows the work from its first second on.
    void stepDone();

private:
    Clock& clock_;
    std::string purpose_;
    std::int64_t steps_;
    std::int64_t done_ = 0;
    std::int64_t startMs_;
    std::optional<ShownWait> shown_;
};

}  // namespace platform
