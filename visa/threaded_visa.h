#pragma once

#include "platform/clock.h"
#include "visa/visa.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace visa {

// Makes every call of the backend it wraps on one I/O thread of its own, one after the other in
// the order they were made, while the calling (window) thread waits for each through the clock's
// event pump: an instrument that takes its time, or a peer that stops answering until the
// time-out, no longer freezes the window. To its caller every call is as synchronous as before.
//
// Quit during a call ends the wait at once (the pump throws ProgramEnd), and the call is cut off
// where the backend can (a socket's or the simulated bench's: visa::Visa::cancelPending); so is a
// call the engineer cut off from a window (platform::Clock::leaveCall), which then fails. A call
// that cannot be (a library's) runs to its end on the I/O thread into storage of its own; the
// calls made after Quit (the clean-up) queue behind it and the destructor waits for it, bounded
// by its time-out, while the clock's display shows "Ending..." with the time left.
//
// Once no call has come for `releaseIdleLinksAfter`, the I/O thread lets go of the connections the
// backend keeps that no session uses (Visa::releaseIdleLinks): a program that sits idle does not
// hold a peer that serves one client at a time from another program.
class ThreadedVisa : public Visa {
public:
    static constexpr std::chrono::milliseconds kReleaseIdleLinksAfter{2000};

    ThreadedVisa(std::unique_ptr<Visa> backend, platform::Clock& clock,
                 std::chrono::milliseconds releaseIdleLinksAfter = kReleaseIdleLinksAfter);
    ~ThreadedVisa() override;
    ThreadedVisa(const ThreadedVisa&) = delete;
    ThreadedVisa& operator=(const ThreadedVisa&) = delete;

    ViStatus openDefaultRM(ViSession* rm) override;
    ViStatus findRsrc(ViSession rm, const std::string& expression, ViFindList* list, std::uint32_t* count,
                      std::string* first) override;
    ViStatus findNext(ViFindList list, std::string* next) override;
    ViStatus open(ViSession rm, const std::string& resource, std::uint32_t accessMode, std::uint32_t openTimeoutMs,
                  ViSession* vi) override;
    ViStatus close(ViObject object) override;
    ViStatus getAttribute(ViObject object, ViAttr attribute, ViAttrState* value) override;
    ViStatus setAttribute(ViObject object, ViAttr attribute, ViAttrState value) override;
    ViStatus statusDesc(ViObject object, ViStatus status, std::string* text) override;
    ViStatus clear(ViSession vi) override;
    ViStatus readStb(ViSession vi, std::uint16_t* statusByte) override;
    ViStatus printLine(ViSession vi, std::string_view command) override;
    ViStatus queryLine(ViSession vi, std::string_view command, std::string* reply, std::size_t capacity) override;
    ViStatus readLine(ViSession vi, std::string* reply, std::size_t capacity) override;
    std::string takeDiscarded(ViSession vi) override;
    void releaseIdleLinks() override;

    // How long the caller goes at most without letting the window's events run while it waits for
    // calls, one long call or many quick ones.
    static constexpr std::int64_t kPumpEveryMs = 10;
    static constexpr const char* kEnding = "Ending...";

private:
    struct Job;
    // The longest a call on the session may take: its time-out (twice for a query's write and read).
    std::int64_t limitOf(ViSession vi, bool query = false) const;
    // Waits until the I/O thread has no call left, the window painted and the ending shown; the
    // program is ending.
    void waitForTheLastCall(std::unique_lock<std::mutex>& lock);
    // The time left to the call running on the I/O thread, by its limit; 0 when none runs.
    std::int64_t runningLeftMs() const;
    // Runs `work` on the I/O thread and returns what it returned. `work` owns copies of its
    // inputs and returns its outputs, so a call left by Quit never writes into the caller's
    // frame, which is gone by then.
    // A call that `mayEnd` lets Quit end its wait; one that may not (a close, which destructors
    // make) is waited for to its end with the window painted but without the user's input.
    template <typename Result>
    Result onIoThread(std::function<Result(Visa&)> work, std::int64_t limitMs, bool mayEnd = true);
    void submitAndWait(const std::shared_ptr<Job>& job, bool mayEnd);
    void serve();

    std::unique_ptr<Visa> backend_;
    platform::Clock& clock_;
    std::chrono::milliseconds releaseIdleLinksAfter_;
    std::mutex mutex_;
    std::condition_variable jobQueued_;
    std::condition_variable jobDone_;
    std::deque<std::shared_ptr<Job>> queue_;
    std::shared_ptr<Job> running_;  // the call on the I/O thread now
    std::map<ViSession, std::uint32_t> timeouts_;  // of the open sessions, as set through here
    bool stopping_ = false;
    std::chrono::steady_clock::time_point lastPump_ = std::chrono::steady_clock::now();  // the caller's
    std::thread ioThread_;
};

}  // namespace visa
