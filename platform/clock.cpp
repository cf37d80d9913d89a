/*
 * Lets a window's event handler, run from inside a wait or an instrument call, cut that wait or
 * call short. The handler only sets a flag, and the interrupted code acts on it once control
 * returns. Scoped objects raise these flags and lower or restore them, also when an exception
 * unwinds the wait. The same class feeds the wait display and converts times by the pace.
 */
#include "platform/clock.h"

#include "platform/program_end.h"

#include <cmath>
#include <utility>

namespace platform {

void Clock::throwIfEnding() const
{
    if (endCode_)
        throw ProgramEnd("the program is ending", *endCode_);
}

void Clock::waitFor(std::int64_t ms, const std::string& purpose)
{
    // The display gets the paced length, while waitMs below takes the prescribed one.
    const ShownWait shown(*this, purpose, pacedMs(ms));
    struct Prescribed {
        Clock& clock;
        bool outerShown;
        Prescribed(Clock& c, bool shows) : clock(c), outerShown(std::exchange(c.waitForShown_, shows))
        {
            clock.inPrescribedWait_ = true;
        }
        ~Prescribed()
        {
            clock.inPrescribedWait_ = false;
            clock.leaving_ = false;
            clock.waitForShown_ = outerShown;
        }
    } prescribed(*this, shown.shows());
    waitMs(ms);
    // Tested while prescribed still lives, since its destructor clears leaving_.
    if (leaving_)
        throw WaitLeft();
}

bool Clock::leaveWait()
{
    if (!inPrescribedWait_)
        return false;
    leaving_ = true;
    return true;
}

bool Clock::leaveCall()
{
    if (!inCall_)
        return false;
    callLeft_ = true;
    return true;
}

// The outer call's values are saved before the reset, so cutting off a nested call does not mark
// the outer one as left.
Clock::CallInProgress::CallInProgress(Clock& clock, std::string purpose)
    : clock_(clock), outerInCall_(clock.inCall_), outerLeft_(clock.callLeft_),
      outerPurpose_(std::exchange(clock.callPurpose_, std::move(purpose)))
{
    clock_.inCall_ = true;
    clock_.callLeft_ = false;
}

Clock::CallInProgress::~CallInProgress()
{
    clock_.inCall_ = outerInCall_;
    clock_.callLeft_ = outerLeft_;
    clock_.callPurpose_ = std::move(outerPurpose_);
}

Clock::ShownWait::ShownWait(Clock& clock, const std::string& purpose, std::int64_t totalMs)
    : clock_(clock.display_ != nullptr && !clock.showingWait_ && totalMs > kShownWaitMs ? &clock : nullptr)
{
    if (clock_ == nullptr)
        return;
    // If waitStarted throws, the flag is still false; no destructor would run to lower it.
    clock_->display_->waitStarted(purpose, totalMs);
    clock_->showingWait_ = true;
}

Clock::ShownWait::~ShownWait()
{
    if (clock_ == nullptr)
        return;
    clock_->showingWait_ = false;
    clock_->display_->waitEnded();
}

void Clock::reportWaitLeft(std::int64_t leftMs)
{
    if (showingWait_)
        display_->waitLeft(leftMs);
}

void Clock::reportWaitMsLeft(std::int64_t leftMs)
{
    if (waitForShown_)
        reportWaitLeft(leftMs);
}

Clock::ShownWork::ShownWork(Clock& clock, std::string purpose, std::int64_t steps)
    : clock_(clock), purpose_(std::move(purpose)), steps_(steps), startMs_(clock.nowMs())
{
}

void Clock::ShownWork::stepDone()
{
    ++done_;
    const std::int64_t elapsed = clock_.nowMs() - startMs_;
    if (done_ >= steps_ || elapsed <= kShownWaitMs)
        return;
    // The steps so far set the pace of the rest.
    const std::int64_t left = elapsed * (steps_ - done_) / done_;
    // Ten steps with three done after 1500 ms leave 1500 * 7 / 3 = 3500 ms, so the total shown is
    // 5000.
    if (!shown_)
        shown_.emplace(clock_, purpose_, elapsed + left);
    clock_.reportWaitLeft(left);
}

std::int64_t Clock::pacedMs(std::int64_t ms) const
{
    return static_cast<std::int64_t>(std::llround(static_cast<double>(ms) * waitPace_));
}

std::int64_t Clock::prescribedMs(std::int64_t clockMs) const
{
    return static_cast<std::int64_t>(std::ceil(static_cast<double>(clockMs) / waitPace_));
}

void Clock::showForMs(std::int64_t ms)
{
    // At pace 0.5, 1000 ms becomes a prescribed 2000, which paces back to 1000.
    waitMs(prescribedMs(ms));
}

}  // namespace platform
