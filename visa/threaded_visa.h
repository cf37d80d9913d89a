#pragma once

#include "platform/clock.h"
#include "visa/visa.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace visa {

// Makes every call of the backend it wraps on one I/O thread of its own, one after the other in
// the order they were made, while the calling (window) thread waits for each through the clock's
// event pump: an instrument that takes its time, or a peer that stops answering until the
// time-out, no longer freezes the window. To its caller every call is as synchronous as before.
//
// Quit during a call ends the wait at once (the pump throws ProgramEnd). The call itself cannot
// be taken back from the instrument: it runs to its end on the I/O thread into storage of its
// own, later calls queue behind it, and the destructor waits for it (bounded by its time-out).
class ThreadedVisa : public Visa {
public:
    ThreadedVisa(std::unique_ptr<Visa> backend, platform::Clock& clock);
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
    ViStatus printLine(ViSession vi, std::string_view command) override;
    ViStatus queryLine(ViSession vi, std::string_view command, std::string* reply, std::size_t capacity) override;
    ViStatus readLine(ViSession vi, std::string* reply, std::size_t capacity) override;
    std::string takeDiscarded(ViSession vi) override;

    // How long the caller goes at most without letting the window's events run while it waits for
    // calls, one long call or many quick ones.
    static constexpr std::int64_t kPumpEveryMs = 10;

private:
    struct Job;
    // Runs `work` on the I/O thread and returns what it returned. `work` owns copies of its
    // inputs and returns its outputs, so a call left by Quit never writes into the caller's
    // frame, which is gone by then.
    // A call that `mayEnd` lets Quit end its wait; one that may not (a close, which destructors
    // make) is waited for to its end with the window painted but without the user's input.
    template <typename Result>
    Result onIoThread(std::function<Result(Visa&)> work, bool mayEnd = true);
    void submitAndWait(const std::shared_ptr<Job>& job, bool mayEnd);
    void serve();

    std::unique_ptr<Visa> backend_;
    platform::Clock& clock_;
    std::mutex mutex_;
    std::condition_variable jobQueued_;
    std::condition_variable jobDone_;
    std::deque<std::shared_ptr<Job>> queue_;
    bool stopping_ = false;
    std::chrono::steady_clock::time_point lastPump_ = std::chrono::steady_clock::now();  // the caller's
    std::thread ioThread_;
};

}  // namespace visa
