/*
 * Plays the bus between the callers and the simulated instruments: an operation finds its
 * instrument by resource name, lets it decide the outcome and the milliseconds it takes, and
 * records the event in the transcript. write and read run inside a Call, the span in which
 * cancelPending can cut them short, and spend the time on the clock; clear and serialPoll take
 * none. callMutex_ guards the two cancel flags, not the slots or the instruments. A change that an
 * instrument reports through its hook rewrites the whole state file.
 */
#include "sim/sim_bench.h"

#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/text.h"

#include <algorithm>
#include <stdexcept>

namespace sim {

SimBench::SimBench(platform::Clock& clock, BenchOptions options)
    : clock_(clock), options_(options), model_(options.seed, options.timeScale), transcript_(options.transcriptLimit)
{
}

// Members are destroyed in reverse order of declaration, so the instruments in slots_ go before
// model_, from which their contexts were made.
SimBench::~SimBench() = default;

// The seed depends on how many instruments are already on the bus: with seed 1 and two added, the
// third gets 1 + 2 * 7919 = 15839. Add each instrument before asking for the next context, or both
// get the same seed.
InstrumentContext SimBench::context()
{
    // Each instrument draws its own randomness (line noise), different from its neighbours'.
    return {clock_, model_, options_.seed + static_cast<std::uint32_t>(slots_.size()) * 7919u, options_.timeScale};
}

void SimBench::addInstrument(std::string resource, std::unique_ptr<SimInstrument> instrument)
{
    // The lookup ignores case, so two spellings of one address count as the same.
    if (slot(resource) != nullptr)
        throw std::invalid_argument("two instruments at " + resource);
    instrument->onStateChanged = [this] { saveState(); };
    slots_.push_back({std::move(resource), std::move(instrument)});
}

SimBench::Slot* SimBench::slot(const std::string& resource)
{
    for (Slot& s : slots_) {
        if (platform::equalsIgnoreCase(s.resource, resource))
            return &s;
    }
    return nullptr;
}

const SimBench::Slot* SimBench::slot(const std::string& resource) const
{
    for (const Slot& s : slots_) {
        if (platform::equalsIgnoreCase(s.resource, resource))
            return &s;
    }
    return nullptr;
}

SimInstrument* SimBench::find(const std::string& resource) const
{
    const Slot* s = slot(resource);
    return s != nullptr ? s->instrument.get() : nullptr;
}

void SimBench::setFault(const std::string& resource, const Fault& fault)
{
    Slot* s = slot(resource);
    if (s == nullptr)
        throw std::invalid_argument("no instrument at " + resource);
    s->instrument->addFault(fault);
}

void SimBench::clearFaults(const std::string& resource)
{
    if (Slot* s = slot(resource))
        s->instrument->clearFaults();
}

std::vector<std::string> SimBench::presentResources() const
{
    std::vector<std::string> present;
    for (const Slot& s : slots_) {
        if (s.instrument->onBus())
            present.push_back(s.resource);
    }
    return present;
}

std::vector<std::string> SimBench::rejectedCommands() const
{
    std::vector<std::string> rejected;
    for (const Slot& s : slots_) {
        for (const Rejection& r : s.instrument->rejected())
            rejected.push_back(s.resource + ": " + r.command + " (" + std::to_string(r.code) + ", " + r.text + ")");
        if (const std::size_t more = s.instrument->rejectionsNotKept())
            rejected.push_back(s.resource + ": " + std::to_string(more) + " more rejected commands, not kept");
    }
    return rejected;
}

// Call it once the instruments are on the bus, since a section without one throws. The path is
// kept before anything is read, so with `clean` the old file stays unread until the next state
// change overwrites it.
void SimBench::useStateFile(const std::filesystem::path& file, bool clean)
{
    stateFile_ = file;
    std::error_code ignored;
    if (clean || !std::filesystem::exists(file, ignored))
        return;
    const platform::IniFile state = platform::IniFile::load(file);
    for (const platform::IniFile::Section& section : state.sections()) {
        SimInstrument* instrument = find(section.name);
        if (instrument == nullptr)
            throw platform::IniError(state.source(), section.line, "no instrument of the bench at " + section.name);
        try {
            instrument->loadState(section);
        } catch (const std::invalid_argument& error) {
            throw platform::IniError(state.source(), section.line, "[" + section.name + "] " + error.what());
        }
    }
}

void SimBench::saveState() const
{
    if (stateFile_.empty())
        return;
    std::string text = "; What the simulated instruments keep while they are switched off. Written by the bench.\n";
    for (const Slot& s : slots_) {
        const StateEntries entries = s.instrument->saveState();
        if (entries.empty())
            continue;
        text += "\n[" + s.resource + "]\n";
        for (const auto& [key, value] : entries)
            text += key + " = " + value + "\n";
    }
    // A state that cannot be written is lost for the next start only; the bench goes on.
    (void)platform::ReplaceFile(stateFile_, text);
}

void SimBench::cancelPending()
{
    const std::lock_guard lock(callMutex_);
    // With no write or read going on inCall_ is false, so the request is dropped rather than kept
    // for the next operation.
    cancelled_ = inCall_;
}

// A bus operation going on, which cancelPending may cut short; a cut that comes after it cannot
// reach the next one.
class SimBench::Call {
public:
    // A flag and not a count marks the operation, so Calls must not overlap: the first to end
    // would clear the mark of the other.
    explicit Call(SimBench& bench) : bench_(bench)
    {
        const std::lock_guard lock(bench_.callMutex_);
        bench_.inCall_ = true;
        bench_.cancelled_ = false;
    }
    ~Call()
    {
        const std::lock_guard lock(bench_.callMutex_);
        bench_.inCall_ = false;
        bench_.cancelled_ = false;
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

private:
    SimBench& bench_;
};

bool SimBench::takeTime(std::int64_t ms)
{
    // In slices, so a cut-off call ends within one.
    constexpr std::int64_t kSliceMs = 20;
    // 50 ms pass as slices of 20, 20 and 10, with the flag looked at before each.
    for (std::int64_t left = ms; left > 0; left -= kSliceMs) {
        {
            const std::lock_guard lock(callMutex_);
            if (cancelled_)
                return false;
        }
        // The lock is released by now; held during the sleep, it would make cancelPending wait.
        clock_.sleepMs(std::min(left, kSliceMs));
    }
    // Sees a cut made during the last slice; with ms at 0 this is the only check.
    const std::lock_guard lock(callMutex_);
    return !cancelled_;
}

visa::ViStatus SimBench::write(const std::string& resource, std::string_view message, std::uint32_t timeoutMs)
{
    const Call call(*this);
    Slot* s = slot(resource);
    BusOutcome outcome{visa::VI_ERROR_NLISTENERS, 0};
    if (s != nullptr)
        outcome = s->instrument->receive(message, timeoutMs);
    // The instrument has already taken the message in, so a cut changes the status reported, not
    // what the commands did.
    if (!takeTime(outcome.takesMs))
        outcome.status = visa::VI_ERROR_TMO;
    log(BusEvent::Kind::Write, resource, std::string(message), outcome.status, timeoutMs);
    return outcome.status;
}

visa::ViStatus SimBench::read(const std::string& resource, std::string* reply, std::uint32_t timeoutMs)
{
    const Call call(*this);
    Slot* s = slot(resource);
    BusOutcome outcome{visa::VI_ERROR_NLISTENERS, 0};
    if (s != nullptr)
        outcome = s->instrument->read(timeoutMs);
    if (!takeTime(outcome.takesMs)) {
        outcome.status = visa::VI_ERROR_TMO;
        // The instrument has already given the reply up, so a cut read loses it and the next read
        // cannot fetch it.
        outcome.reply.clear();
    }
    *reply = std::move(outcome.reply);
    log(BusEvent::Kind::Read, resource, *reply, outcome.status, timeoutMs);
    return outcome.status;
}

// No instrument time passes; timeoutMs goes only into the transcript.
visa::ViStatus SimBench::clear(const std::string& resource, std::uint32_t timeoutMs)
{
    Slot* s = slot(resource);
    visa::ViStatus status = visa::VI_ERROR_NLISTENERS;
    if (s != nullptr && s->instrument->onBus()) {
        s->instrument->deviceClear();
        status = visa::VI_SUCCESS;
    }
    log(BusEvent::Kind::Clear, resource, {}, status, timeoutMs);
    return status;
}

// When nothing answers, *statusByte is set to 0, so the returned status is what tells this from a
// real 0.
visa::ViStatus SimBench::serialPoll(const std::string& resource, std::uint16_t* statusByte, std::uint32_t timeoutMs)
{
    Slot* s = slot(resource);
    const std::optional<int> polled = s != nullptr ? s->instrument->serialPoll() : std::nullopt;
    *statusByte = static_cast<std::uint16_t>(polled.value_or(0));
    const visa::ViStatus status = polled ? visa::VI_SUCCESS : visa::VI_ERROR_NLISTENERS;
    log(BusEvent::Kind::Poll, resource, polled ? std::to_string(*polled) : std::string(), status, timeoutMs);
    return status;
}

// None stands both for an unknown resource and for no reply waiting.
std::optional<std::int64_t> SimBench::replyReadyAtMs(const std::string& resource) const
{
    const Slot* s = slot(resource);
    if (s == nullptr)
        return std::nullopt;
    return s->instrument->replyReadyAtMs();
}

void SimBench::logSession(BusEvent::Kind kind, const std::string& resource)
{
    log(kind, resource, {}, visa::VI_SUCCESS, 0);
}

// The time is read here, after takeTime in write and read, so their events bear the moment the
// operation ended.
void SimBench::log(BusEvent::Kind kind, const std::string& resource, std::string text, visa::ViStatus status,
                   std::uint32_t timeoutMs)
{
    transcript_.add({kind, resource, std::move(text), status, timeoutMs, clock_.nowMs()});
}

}  // namespace sim
