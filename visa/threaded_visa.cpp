/*
 * Hands each backend call as a Job to a single I/O thread and keeps the calling thread pumping
 * window events until that job is done. The public methods wrap the backend call in a closure,
 * onIoThread gives it a place for its result, submitAndWait queues it and waits, and serve runs
 * the queue in order. mutex_ guards the queue, running_, stopping_ and the done flag; it is
 * released around backend calls and event pumping, so neither thread holds up the other. timeouts_
 * and lastPump_ belong to the calling side and are used without the lock.
 */
#include "visa/threaded_visa.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>

namespace visa {

// Shared by the waiting caller, the queue and the I/O thread, so it outlives a caller that leaves
// early. The error is written without the lock but before done is set under it, so whoever sees
// done under the lock may read the error.
struct ThreadedVisa::Job {
    std::function<void(Visa&)> run;
    // Feeds only the remaining time shown to the user; nothing here stops a job that exceeds it.
    std::int64_t limitMs = kDefaultTimeoutMs;  // the longest it may take
    std::chrono::steady_clock::time_point started{};
    bool done = false;
    std::exception_ptr error;  // a LibraryError of the backend, thrown again to the caller
};

// The thread starts inside the initializer list and enters serve at once. That works because
// ioThread_ is the last member declared: the mutex, conditions, queue and flags are built before
// it. A member added below it would not be.
ThreadedVisa::ThreadedVisa(std::unique_ptr<Visa> backend, platform::Clock& clock,
                           std::chrono::milliseconds releaseIdleLinksAfter)
    : backend_(std::move(backend)), clock_(clock), releaseIdleLinksAfter_(releaseIdleLinksAfter),
      ioThread_([this] { serve(); })
{
}

ThreadedVisa::~ThreadedVisa()
{
    {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        jobQueued_.notify_one();
        // With work outstanding, the lock is dropped for the cancel so that the I/O thread can
        // finish its job and mark it done. The join comes last, after serve has emptied the queue
        // and seen stopping_.
        if (running_ || !queue_.empty()) {
            lock.unlock();
            backend_->cancelPending();
            lock.lock();
            waitForTheLastCall(lock);
        }
    }
    ioThread_.join();
}

// Needs mutex_ held, since serve changes running_. With a limit of 4000 ms, 1500 ms elapsed gives
// 2500, and 4600 ms elapsed gives 0 rather than -600.
std::int64_t ThreadedVisa::runningLeftMs() const
{
    if (!running_)
        return 0;
    const auto elapsed = std::chrono::steady_clock::now() - running_->started;
    const std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    return std::max<std::int64_t>(running_->limitMs - ms, 0);
}

// Takes the lock held and returns with it held. The wait has no predicate because the loop tests
// the condition itself; a spurious wake-up only brings the next repaint forward.
void ThreadedVisa::waitForTheLastCall(std::unique_lock<std::mutex>& lock)
{
    const platform::Clock::ShownWait ending(clock_, kEnding, runningLeftMs());
    while (running_ || !queue_.empty()) {
        jobDone_.wait_for(lock, std::chrono::milliseconds(kPumpEveryMs));
        // Read while the lock is still held; the reporting and pumping below run without it so
        // that serve can move on.
        const std::int64_t left = runningLeftMs();
        lock.unlock();
        clock_.reportWaitLeft(left);
        clock_.pumpDuringCall(true);
        lock.lock();
    }
}

void ThreadedVisa::serve()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        // A time-out with nothing queued means a full idle period, and the release repeats after
        // each further one. It runs unlocked, so a caller can queue a job meanwhile; the predicate
        // finds that job on the next pass.
        if (!jobQueued_.wait_for(lock, releaseIdleLinksAfter_, [this] { return stopping_ || !queue_.empty(); })) {
            lock.unlock();
            backend_->releaseIdleLinks();
            lock.lock();
            continue;
        }
        // Reached with an empty queue only when stopping_ is set, so jobs still queued at shutdown
        // run before the thread ends.
        if (queue_.empty())
            return;
        const std::shared_ptr<Job> job = queue_.front();
        queue_.pop_front();
        // Set under the same lock as the pop, so an observer finds the job either in the queue or
        // in running_, never in neither.
        running_ = job;
        job->started = std::chrono::steady_clock::now();
        lock.unlock();
        try {
            job->run(*backend_);
        } catch (...) {
            // An exception leaving a thread's function would terminate the program, so it is kept
            // for submitAndWait to rethrow on the caller's thread.
            job->error = std::current_exception();
        }
        lock.lock();
        job->done = true;
        running_.reset();
        jobDone_.notify_all();
    }
}

void ThreadedVisa::submitAndWait(const std::shared_ptr<Job>& job, bool mayEnd)
{
    // The run's clean-up on its way out of a Quit still has to reach the instruments.
    const bool madeWhileEnding = !mayEnd || clock_.endRequested().has_value();
    std::unique_lock lock(mutex_);
    // Behind a call left by Quit that could not be cut off, the ending shows how long it may last.
    std::optional<platform::Clock::ShownWait> ending;
    // Adds the running call's remainder to this job's own limit: 1200 ms left plus a limit of 2000
    // ms shows 3200 ms.
    if (clock_.endRequested() && running_)
        ending.emplace(clock_, kEnding, runningLeftMs() + job->limitMs);
    queue_.push_back(job);
    jobQueued_.notify_one();
    // A call that keeps the engineer waiting says what it waits for, with the time left to its
    // time-out, once it has taken over a second.
    const std::int64_t submittedMs = clock_.nowMs();
    std::optional<platform::Clock::ShownWait> waiting;
    // The events run every kPumpEveryMs across calls, not only within one: a flow of many quick
    // calls holds the window as long as one slow call does.
    while (!jobDone_.wait_until(lock, lastPump_ + std::chrono::milliseconds(kPumpEveryMs),
                                [&job] { return job->done; })) {
        // While another job runs, or none has started yet, this job's whole limit is still to
        // come; once it is the running one, its remainder alone counts.
        const std::int64_t left = runningLeftMs() + (running_ != job ? job->limitMs : 0);
        lock.unlock();
        // Deadlines count from the last pump, not from the start of the call. With three calls of
        // 4 ms after a pump at 0, the third is interrupted at 10 ms to pump again.
        lastPump_ = std::chrono::steady_clock::now();
        const std::int64_t waitedMs = clock_.nowMs() - submittedMs;
        if (!ending && !waiting && waitedMs > platform::Clock::kShownWaitMs && !clock_.callPurpose().empty())
            waiting.emplace(clock_, clock_.callPurpose(), job->limitMs);
        if (ending)
            clock_.reportWaitLeft(left);
        else if (waiting)
            clock_.reportWaitLeft(std::max<std::int64_t>(job->limitMs - waitedMs, 0));
        try {
            clock_.pumpDuringCall(madeWhileEnding);
        } catch (...) {
            // Quit: the caller leaves the call, which is cut off where the backend can.
            backend_->cancelPending();
            // The job is not withdrawn: it stays queued or running and writes only into storage it
            // shares. The lock is not held here, which the unique_lock remembers when it is
            // destroyed.
            throw;
        }
        // The engineer cut the call off (a window's close box): asked again at every pass, for a
        // cut that came between two steps of the backend's call reaches neither.
        if (clock_.callLeft())
            backend_->cancelPending();
        lock.lock();
    }
    if (job->error)
        std::rethrow_exception(job->error);
}

// Sessions without an entry get the default. The sum is done in 64 bits, so doubling the largest
// 32-bit time-out does not wrap.
std::int64_t ThreadedVisa::limitOf(ViSession vi, bool query) const
{
    const auto found = timeouts_.find(vi);
    const std::int64_t timeout = found != timeouts_.end() ? found->second : kDefaultTimeoutMs;
    return query ? 2 * timeout : timeout;
}

// The closure and this frame share ownership of the result, so a late call still has somewhere to
// write. The optional stays empty if the work throws, but then submitAndWait rethrows before it is
// dereferenced.
template <typename Result>
Result ThreadedVisa::onIoThread(std::function<Result(Visa&)> work, std::int64_t limitMs, bool mayEnd)
{
    const auto result = std::make_shared<std::optional<Result>>();
    const auto job = std::make_shared<Job>();
    job->run = [result, work = std::move(work)](Visa& backend) { result->emplace(work(backend)); };
    job->limitMs = limitMs;
    submitAndWait(job, mayEnd);
    return std::move(**result);
}

namespace {

// A status with the text a call gives back.
struct WithText {
    ViStatus status;
    std::string text;
};

}  // namespace

ViStatus ThreadedVisa::openDefaultRM(ViSession* rm)
{
    const auto [status, session] = onIoThread<std::pair<ViStatus, ViSession>>([](Visa& backend) {
        ViSession opened = VI_NULL;
        const ViStatus result = backend.openDefaultRM(&opened);
        return std::pair{result, opened};
    }, kDefaultTimeoutMs);
    *rm = session;
    return status;
}

ViStatus ThreadedVisa::findRsrc(ViSession rm, const std::string& expression, ViFindList* list, std::uint32_t* count,
                                std::string* first)
{
    struct Found {
        ViStatus status;
        ViFindList list;
        std::uint32_t count;
        std::string first;
    };
    Found found = onIoThread<Found>([rm, expression](Visa& backend) {
        // Value-initialised, so a backend that fails without writing its outputs gives zeros and
        // an empty string, not garbage.
        Found result{};
        result.status = backend.findRsrc(rm, expression, &result.list, &result.count, &result.first);
        return result;
    }, kDefaultTimeoutMs);
    *list = found.list;
    *count = found.count;
    *first = std::move(found.first);
    return found.status;
}

ViStatus ThreadedVisa::findNext(ViFindList list, std::string* next)
{
    WithText found = onIoThread<WithText>([list](Visa& backend) {
        WithText result{};
        result.status = backend.findNext(list, &result.text);
        return result;
    }, kDefaultTimeoutMs);
    *next = std::move(found.text);
    return found.status;
}

ViStatus ThreadedVisa::open(ViSession rm, const std::string& resource, std::uint32_t accessMode,
                            std::uint32_t openTimeoutMs, ViSession* vi)
{
    // The resource name is captured by value because the job can outlast the caller's string. The
    // limit puts the open time-out on top of the default.
    const auto [status, session] =
        onIoThread<std::pair<ViStatus, ViSession>>([rm, resource, accessMode, openTimeoutMs](Visa& backend) {
            ViSession opened = VI_NULL;
            const ViStatus result = backend.open(rm, resource, accessMode, openTimeoutMs, &opened);
            return std::pair{result, opened};
        }, kDefaultTimeoutMs + openTimeoutMs);
    *vi = session;
    // The entry also marks the handle as a session whose time-out setAttribute should follow.
    if (!failed(status))
        timeouts_[session] = kDefaultTimeoutMs;
    return status;
}

ViStatus ThreadedVisa::close(ViObject object)
{
    // Sessions close from destructors, which must not be left by Quit.
    timeouts_.erase(object);
    // The false makes the pump run in its ending mode from the first pass. The time-out entry is
    // already gone by now, whether or not the backend's close succeeds.
    return onIoThread<ViStatus>([object](Visa& backend) { return backend.close(object); }, kDefaultTimeoutMs, false);
}

ViStatus ThreadedVisa::getAttribute(ViObject object, ViAttr attribute, ViAttrState* value)
{
    const auto [status, state] = onIoThread<std::pair<ViStatus, ViAttrState>>([object, attribute](Visa& backend) {
        ViAttrState read = 0;
        const ViStatus result = backend.getAttribute(object, attribute, &read);
        return std::pair{result, read};
    }, kDefaultTimeoutMs);
    *value = state;
    return status;
}

ViStatus ThreadedVisa::setAttribute(ViObject object, ViAttr attribute, ViAttrState value)
{
    const ViStatus status = onIoThread<ViStatus>(
        [object, attribute, value](Visa& backend) { return backend.setAttribute(object, attribute, value); },
        kDefaultTimeoutMs);
    // Follows only accepted changes on sessions opened here. After a value of 5000, printLine gets
    // a limit of 5000 ms and queryLine 10000. Clamping matters where the attribute type is wider
    // than 32 bits: a bare cast would turn 0x100000000 into 0.
    if (!failed(status) && attribute == VI_ATTR_TMO_VALUE && timeouts_.count(object) != 0)
        timeouts_[object] = static_cast<std::uint32_t>(std::min<ViAttrState>(value, 0xFFFFFFFFu));
    return status;
}

ViStatus ThreadedVisa::statusDesc(ViObject object, ViStatus status, std::string* text)
{
    WithText described = onIoThread<WithText>([object, status](Visa& backend) {
        WithText result{};
        result.status = backend.statusDesc(object, status, &result.text);
        return result;
    }, kDefaultTimeoutMs);
    *text = std::move(described.text);
    return described.status;
}

ViStatus ThreadedVisa::clear(ViSession vi)
{
    return onIoThread<ViStatus>([vi](Visa& backend) { return backend.clear(vi); }, limitOf(vi));
}

ViStatus ThreadedVisa::readStb(ViSession vi, std::uint16_t* statusByte)
{
    // Over a raw socket the status byte is a query.
    const auto [status, polled] = onIoThread<std::pair<ViStatus, std::uint16_t>>([vi](Visa& backend) {
        std::uint16_t value = 0;
        const ViStatus result = backend.readStb(vi, &value);
        return std::pair{result, value};
    }, limitOf(vi, true));
    *statusByte = polled;
    return status;
}

ViStatus ThreadedVisa::printLine(ViSession vi, std::string_view command)
{
    // A string_view does not own its characters, so the closure takes a string copy that lives as
    // long as the job.
    return onIoThread<ViStatus>(
        [vi, command = std::string(command)](Visa& backend) { return backend.printLine(vi, command); },
        limitOf(vi));
}

ViStatus ThreadedVisa::queryLine(ViSession vi, std::string_view command, std::string* reply, std::size_t capacity)
{
    // The reply is collected in the job's own string and moved out afterwards, so it replaces the
    // caller's old text.
    WithText answered = onIoThread<WithText>([vi, command = std::string(command), capacity](Visa& backend) {
        WithText result{};
        result.status = backend.queryLine(vi, command, &result.text, capacity);
        return result;
    }, limitOf(vi, true));
    *reply = std::move(answered.text);
    return answered.status;
}

ViStatus ThreadedVisa::readLine(ViSession vi, std::string* reply, std::size_t capacity)
{
    // Only the read half of an exchange, hence a single time-out as the limit.
    WithText answered = onIoThread<WithText>([vi, capacity](Visa& backend) {
        WithText result{};
        result.status = backend.readLine(vi, &result.text, capacity);
        return result;
    }, limitOf(vi));
    *reply = std::move(answered.text);
    return answered.status;
}

void ThreadedVisa::releaseIdleLinks()
{
    // Queued like other calls so that it cannot overlap one. The bool is a dummy, since onIoThread
    // needs a value to store.
    onIoThread<bool>([](Visa& backend) {
        backend.releaseIdleLinks();
        return true;
    }, kDefaultTimeoutMs);
}

std::string ThreadedVisa::takeDiscarded(ViSession vi)
{
    return onIoThread<std::string>([vi](Visa& backend) { return backend.takeDiscarded(vi); }, kDefaultTimeoutMs);
}

}  // namespace visa
