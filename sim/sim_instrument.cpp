/*
 * Runs SCPI messages on a computed timeline instead of waiting: receive splits a message, resolve
 * finds the entry of each command, execute runs its handler, and the answers are joined in
 * pending_ until read hands them over. The time marks executionMs_, busyUntilMs_ and
 * operationsDoneAtMs_ say when things happen, and the BusOutcome tells the caller how much time to
 * let pass. hitFault picks at most one injected fault per command, and receive, execute,
 * startOperation and replyAt act on the kinds that concern them. receive, read, serialPoll and
 * deviceClear begin with wakeIfDue, so a due power-on takes effect first.
 */
#include "sim/sim_instrument.h"

#include "platform/text.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace sim {
namespace {

constexpr int kOperationComplete = 0x01;
constexpr int kQueryError = 0x04;
constexpr int kDeviceError = 0x08;
constexpr int kExecutionError = 0x10;
constexpr int kCommandError = 0x20;

// The status byte's summary bits.
constexpr int kErrorAvailable = 0x04;
constexpr int kMessageAvailable = 0x10;
constexpr int kEventSummary = 0x20;
constexpr int kMasterSummary = 0x40;

// The event status bit an error sets, by the error's class.
int eventBitFor(int code)
{
    // Tested from the lowest class up: -410 gives the query bit, -350 the device bit, -222 the
    // execution bit; a code above -200, such as -113, falls through to the command bit.
    if (code <= -400)
        return kQueryError;
    if (code <= -300)
        return kDeviceError;
    if (code <= -200)
        return kExecutionError;
    return kCommandError;
}

// The resolved headers are kept for speed; a program that sends ever new headers (a stream of
// mistakes) cannot make the cache grow without bound.
constexpr std::size_t kResolvedCacheLimit = 4096;

}  // namespace

bool faultKindFromName(const std::string& name, FaultKind* kind)
{
    struct Name {
        const char* name;
        FaultKind kind;
    };
    static constexpr Name names[] = {
        {"no-reply", FaultKind::NoReply},         {"slow-reply", FaultKind::SlowReply},
        {"late-reply", FaultKind::LateReply},     {"write-timeout", FaultKind::WriteTimeout},
        {"given-reply", FaultKind::GivenReply},   {"cut-reply", FaultKind::CutReply},
        {"no-line-feed", FaultKind::NoLineFeed},  {"error-queue", FaultKind::ErrorQueue},
        {"refused", FaultKind::Refused},
        {"garbage", FaultKind::Garbage},          {"gone", FaultKind::Gone},
        {"power-cycle", FaultKind::PowerCycle},   {"never-completes", FaultKind::NeverCompletes},
    };
    for (const Name& n : names) {
        if (platform::equalsIgnoreCase(name, n.name)) {
            *kind = n.kind;
            return true;
        }
    }
    return false;
}

SimInstrument::SimInstrument(InstrumentContext context, std::string identity, InstrumentTiming timing)
    : context_(context), identity_(std::move(identity)), timing_(timing), random_(context.seed)
{
    // These come before anything a derived class defines, and resolve takes the first match, so a
    // later entry for the same header would not be reached.
    defineCommonCommands();
}

// Rounds down but carries the fraction into the next call, so short durations add up: at a time
// scale of 0.25, two calls with 2 ms give 0 and then 1. Call it once per duration, as a call moves
// the carry.
std::int64_t SimInstrument::scaled(std::int64_t ms)
{
    if (ms >= kNever)
        return kNever;
    const double exact = static_cast<double>(ms) * context_.timeScale + scaledCarryMs_;
    const double whole = std::floor(exact);
    scaledCarryMs_ = exact - whole;
    return static_cast<std::int64_t>(whole);
}

void SimInstrument::define(std::string_view canonicalHeader, std::size_t minParameters, std::size_t maxParameters,
                           Handler handler)
{
    entries_.push_back({scpi::Pattern(canonicalHeader), minParameters, maxParameters, std::move(handler)});
    // A header cached as unknown may match the new entry. Do not define from inside a handler:
    // execute holds references into entries_ and resolved_ while it runs.
    resolved_.clear();
}

void SimInstrument::defineCommonCommands()
{
    define("*CLS", 0, 0, [this](const Call&) {
        errors_.clear();
        eventStatus_ = 0;
        operationCompletePending_ = false;
    });
    define("*ESE", 1, 1, [this](const Call& c) { eventStatusEnable_ = static_cast<int>(c.parameters.integer(0)) & 0xFF; });
    define("*ESE?", 0, 0, [this](const Call&) { reply(std::to_string(eventStatusEnable_)); });
    // *OPC only notes the wish; its bit is set here, once executionMs_ has reached the end of the
    // operations. Reading clears the register.
    define("*ESR?", 0, 0, [this](const Call&) {
        if (operationCompletePending_ && operationsDoneAtMs_ <= executionMs_) {
            eventStatus_ |= kOperationComplete;
            operationCompletePending_ = false;
        }
        reply(std::to_string(eventStatus_));
        eventStatus_ = 0;
    });
    // The master summary bit cannot enable itself: *SRE 255 is kept as 191.
    define("*SRE", 1, 1, [this](const Call& c) {
        serviceRequestEnable_ = static_cast<int>(c.parameters.integer(0)) & 0xFF & ~kMasterSummary;
    });
    define("*SRE?", 0, 0, [this](const Call&) { reply(std::to_string(serviceRequestEnable_)); });
    define("*STB?", 0, 0, [this](const Call&) { reply(std::to_string(statusSummary(executionMs_))); });
    define("*OPC", 0, 0, [this](const Call&) { operationCompletePending_ = true; });
    // With executionMs_ at 100 and operations done at 350, *OPC? has its answer ready at 350 but
    // leaves executionMs_ at 100, while *WAI moves it to 350 and so delays the commands that
    // follow.
    define("*OPC?", 0, 0, [this](const Call&) { replyAt("1", std::max(executionMs_, operationsDoneAtMs_)); });
    define("*WAI", 0, 0, [this](const Call&) { executionMs_ = std::max(executionMs_, operationsDoneAtMs_); });
    define("*TST?", 0, 0, [this](const Call&) {
        takes(timing_.selfTestMs);
        const int result = selfTestResult();
        reply((result >= 0 ? "+" : "") + std::to_string(result));
    });
    define("*IDN?", 0, 0, [this](const Call&) { reply(identity_); });
    define("*OPT?", 0, 0, [this](const Call&) { reply(options()); });
    define("*RST", 0, 0, [this](const Call&) {
        operationCompletePending_ = false;
        reset();
    });
    define("SYSTem:ERRor[:NEXT]?", 0, 0, [this](const Call&) {
        if (errors_.empty()) {
            reply("+0,\"No error\"");
            return;
        }
        reply(errors_.front());
        errors_.pop_front();
    });
    define("SYSTem:ERRor:COUNt?", 0, 0, [this](const Call&) { reply(std::to_string(errors_.size())); });
}

// Misses are cached too, with entry -1. The reference holds until the cache is next cleared, by
// define or by a resolve that finds it full, so use it before resolving another command.
const SimInstrument::Resolved& SimInstrument::resolve(const scpi::ProgramCommand& command)
{
    std::string key = command.key();
    const auto found = resolved_.find(key);
    if (found != resolved_.end())
        return found->second;
    if (resolved_.size() >= kResolvedCacheLimit)
        resolved_.clear();
    Resolved resolved{-1, {}};
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].pattern.matches(command.nodes, command.query, &resolved.suffixes)) {
            resolved.entry = static_cast<int>(i);
            break;
        }
    }
    if (resolved.entry < 0)
        resolved.suffixes.clear();
    return resolved_.emplace(std::move(key), std::move(resolved)).first->second;
}

// An empty header leaves entry at -1, which hitFault takes as matching any command the instrument
// knows; a given header must be exactly one known command.
void SimInstrument::addFault(const Fault& fault)
{
    int entry = -1;
    if (!fault.header.empty()) {
        const std::vector<scpi::ProgramCommand> commands = scpi::SplitMessage(fault.header);
        if (commands.size() == 1 && !commands[0].nodes.empty())
            entry = resolve(commands[0]).entry;
        if (entry < 0)
            throw std::invalid_argument("the instrument has no command \"" + fault.header + "\"");
    }
    faults_.push_back({fault, entry});
}

// Counts the command for each fault it matches, even after one is chosen, but charges a hit only
// to the first that is due. With nth 2 and times 1 the first match passes, the second is hit and
// the third finds the fault spent; times 0 sets no limit.
SimInstrument::ActiveFault* SimInstrument::hitFault(int entry)
{
    ActiveFault* hit = nullptr;
    for (ActiveFault& active : faults_) {
        if (active.entry >= 0 && active.entry != entry)
            continue;
        ++active.matched;
        const bool due = active.matched >= active.fault.nth;
        const bool spent = active.fault.times > 0 && active.hits >= active.fault.times;
        if (hit == nullptr && due && !spent) {
            ++active.hits;
            hit = &active;
        }
    }
    return hit;
}

bool SimInstrument::onBus() const
{
    return !goneForGood_ && clockNow() >= offUntilMs_;
}

// Power returns at offUntilMs_, however late the next access comes, so the time marks are set to
// that moment and not to now. 0x80 is the power-on bit of the event status register.
void SimInstrument::wakeIfDue()
{
    if (!powerOnPending_ || clockNow() < offUntilMs_)
        return;
    powerOnPending_ = false;
    errors_.clear();
    eventStatus_ = 0x80;
    operationCompletePending_ = false;
    pending_.reset();
    busyUntilMs_ = offUntilMs_;
    operationsDoneAtMs_ = offUntilMs_;
    executionMs_ = offUntilMs_;
    powerOn();
}

void SimInstrument::goOffBus(std::int64_t ms)
{
    wentOffAtMs_ = executionMs_;
    offUntilMs_ = executionMs_ + scaled(ms);
    powerOnPending_ = true;
    pending_.reset();
}

BusOutcome SimInstrument::receive(std::string_view message, std::uint32_t timeoutMs)
{
    wakeIfDue();
    catchUp(clockNow());
    if (!onBus())
        return {visa::VI_ERROR_NLISTENERS, 0};
    if (pending_) {
        pending_.reset();
        pushError(-410, "Query INTERRUPTED");
    }
    // The message runs once it has arrived and the instrument has finished what came before.
    const std::int64_t latency = scaled(timing_.latencyMs);
    // At clock 1000 with a latency of 2 and busyUntilMs_ at 1500, the message runs at 1500, though
    // the write itself costs the caller 2 ms.
    executionMs_ = std::max(clockNow() + latency, busyUntilMs_);
    const std::vector<scpi::ProgramCommand> commands = scpi::SplitMessage(message);
    if (commands.size() > kMostUnitsPerMessage) {
        reject(-223, "Too much data", std::to_string(commands.size()) + " commands in one message");
        busyUntilMs_ = executionMs_;
        return {visa::VI_SUCCESS, latency};
    }
    for (const scpi::ProgramCommand& command : commands) {
        if (command.nodes.empty()) {
            reject(-102, "Syntax error", command.text);
            continue;
        }
        const Resolved& resolved = resolve(command);
        if (resolved.entry < 0) {
            reject(-113, "Undefined header", command.text);
            continue;
        }
        ActiveFault* fault = hitFault(resolved.entry);
        if (fault != nullptr) {
            // The three kinds handled here end the message at once: the commands before have taken
            // effect, the rest are dropped. Other kinds are left to execute and the methods its
            // handler calls.
            switch (fault->fault.kind) {
            case FaultKind::WriteTimeout:
                return {visa::VI_ERROR_TMO, static_cast<std::int64_t>(timeoutMs)};
            case FaultKind::Gone:
                // A delay of 0 or less is for good. Otherwise the instrument returns with its
                // errors and settings, as powerOnPending_ stays false; PowerCycle sets it and so
                // goes through powerOn.
                if (fault->fault.delayMs <= 0)
                    goneForGood_ = true;
                else
                    offUntilMs_ = executionMs_ + scaled(fault->fault.delayMs);
                pending_.reset();
                return {visa::VI_ERROR_NLISTENERS, 0};
            case FaultKind::PowerCycle:
                goOffBus(fault->fault.delayMs);
                return {visa::VI_ERROR_NLISTENERS, 0};
            default:
                break;
            }
        }
        execute(command, resolved, fault);
    }
    // The next message waits for this moment. Operations begun with startOperation do not hold it
    // up, as they leave executionMs_ alone.
    busyUntilMs_ = executionMs_;
    return {visa::VI_SUCCESS, latency};
}

void SimInstrument::execute(const scpi::ProgramCommand& command, const Resolved& resolved, ActiveFault* fault)
{
    const Entry& entry = entries_[static_cast<std::size_t>(resolved.entry)];
    // The handler does not run, so the setting stays as it was. pushError is used instead of
    // reject to keep an injected error out of rejected_.
    if (fault != nullptr && fault->fault.kind == FaultKind::Refused) {
        pushError(-222, fault->fault.text.empty() ? "Data out of range" : fault->fault.text);
        return;
    }
    // What the reply held before, to take back a failing query's part without copying it all.
    const std::optional<PendingReply> before =
        pending_ ? std::optional<PendingReply>(PendingReply{{}, pending_->readyAtMs, pending_->late}) : std::nullopt;
    const std::size_t beforeLength = pending_ ? pending_->text.size() : 0;
    const bool beforeEndedLine = pending_ && !pending_->text.empty() && pending_->text.back() == '\n';
    currentFault_ = fault;
    try {
        const Call call{command, resolved.suffixes, scpi::Parameters(command.parameters)};
        call.parameters.expect(entry.minParameters, entry.maxParameters);
        entry.handler(call);
    } catch (const scpi::Error& error) {
        // A query that fails gives no reply, as an instrument's does.
        if (!before) {
            pending_.reset();
        } else if (pending_) {
            // Takes back what the failed query added: if "1" with its line feed was pending and
            // "5" was joined before the failure, "1;5" is cut to 2 - 1 = 1 character and the line
            // feed put back.
            pending_->text.resize(std::min(pending_->text.size(), beforeLength - (beforeEndedLine ? 1 : 0)));
            if (beforeEndedLine)
                pending_->text.push_back('\n');
            pending_->readyAtMs = before->readyAtMs;
            pending_->late = before->late;
        }
        reject(error.code(), error.what(), command.text);
    }
    currentFault_ = nullptr;
    if (fault == nullptr)
        return;
    // Unlike with Refused, the handler has run by now; the error comes on top.
    if (fault->fault.kind == FaultKind::ErrorQueue)
        pushError(-222, fault->fault.text.empty() ? "Data out of range" : fault->fault.text);
}

// Bends the answer as the command's fault asks, then stores it or joins it to earlier ones.
// NoReply stores nothing, so a read with no other answer waiting queues -420 and times out.
void SimInstrument::replyAt(std::string text, std::int64_t readyAtMs)
{
    std::int64_t ready = readyAtMs;
    bool late = false;
    if (currentFault_ != nullptr) {
        switch (currentFault_->fault.kind) {
        case FaultKind::NoReply:
            return;
        case FaultKind::SlowReply:
            ready = std::min(kNever, ready + scaled(currentFault_->fault.delayMs));
            break;
        case FaultKind::LateReply:
            late = true;
            break;
        case FaultKind::GivenReply:
            text = currentFault_->fault.text;
            break;
        case FaultKind::CutReply:
            text = text.substr(0, text.size() / 2);
            break;
        case FaultKind::Garbage: {
            std::uniform_int_distribution<int> length(3, 24);
            std::uniform_int_distribution<int> byte(0x21, 0xFE);
            text.clear();
            for (int n = length(random_); n > 0; --n)
                text.push_back(static_cast<char>(byte(random_)));
            break;
        }
        case FaultKind::NeverCompletes:
            ready = kNever;
            break;
        default:
            break;
        }
    }
    const bool lineFeed = currentFault_ == nullptr || currentFault_->fault.kind != FaultKind::NoLineFeed;
    // Several queries in one message answer in one reply, separated by ";", joined in place so a
    // long message costs no more than its length.
    if (pending_) {
        // The answer that no longer fits is dropped; those already joined stay.
        if (pending_->text.size() + text.size() > kLongestReply) {
            pushError(-223, "Too much data");
            return;
        }
        std::string& joined = pending_->text;
        // The line feed ends the whole reply, so it moves: "1" and "5" become "1;5" with one at
        // the end, or none if the last query has NoLineFeed.
        if (!joined.empty() && joined.back() == '\n')
            joined.pop_back();
        joined.append(";").append(text);
        if (lineFeed)
            joined.push_back('\n');
        // The joined reply is ready when its slowest part is, and one late part makes it all late.
        pending_->readyAtMs = std::max(pending_->readyAtMs, ready);
        pending_->late = late || pending_->late;
        return;
    }
    pending_ = PendingReply{text + (lineFeed ? "\n" : ""), ready, late};
}

// Leaves executionMs_ alone, so further commands run meanwhile; *OPC? and *WAI wait for the latest
// end. After a NeverCompletes that end is kNever, and as the maximum is taken no later operation
// brings it back.
std::int64_t SimInstrument::startOperation(std::int64_t ms)
{
    const bool stuck = currentFault_ != nullptr && currentFault_->fault.kind == FaultKind::NeverCompletes;
    const std::int64_t done = stuck || ms >= kNever ? kNever : executionMs_ + scaled(ms);
    operationsDoneAtMs_ = std::max(operationsDoneAtMs_, done);
    return done;
}

BusOutcome SimInstrument::read(std::uint32_t timeoutMs)
{
    wakeIfDue();
    catchUp(clockNow());
    const auto timeout = static_cast<std::int64_t>(timeoutMs);
    if (!onBus())
        return {visa::VI_ERROR_TMO, timeout};
    const std::int64_t now = clockNow();
    if (!pending_) {
        pushError(-420, "Query UNTERMINATED");
        return {visa::VI_ERROR_TMO, timeout};
    }
    // A late reply is placed 1 ms beyond whatever timeout is given, so no read gets it.
    const std::int64_t ready = pending_->late ? now + timeout + 1 : pending_->readyAtMs;
    // The reply stays pending: if it is ready at 1500, a read at 1000 with a timeout of 300 fails,
    // and one at 1300 gets it after 200 ms plus latency.
    if (ready > now + timeout)
        return {visa::VI_ERROR_TMO, timeout};
    BusOutcome outcome{visa::VI_SUCCESS, std::max<std::int64_t>(ready - now, 0) + scaled(timing_.latencyMs),
                       std::move(pending_->text)};
    pending_.reset();
    return outcome;
}

std::optional<std::int64_t> SimInstrument::replyReadyAtMs() const
{
    if (!pending_)
        return std::nullopt;
    return pending_->late ? kNever : pending_->readyAtMs;
}

// *STB? asks for the moment its command runs, a serial poll for the clock's. An error waiting with
// *SRE 4 gives 0x04 | 0x40 = 0x44.
int SimInstrument::statusSummary(std::int64_t atMs) const
{
    const bool messageWaits = pending_ && !pending_->late && pending_->readyAtMs <= atMs;
    const int summary = (errors_.empty() ? 0 : kErrorAvailable) | (messageWaits ? kMessageAvailable : 0) |
                        ((eventStatus_ & eventStatusEnable_) != 0 ? kEventSummary : 0);
    return summary | ((summary & serviceRequestEnable_) != 0 ? kMasterSummary : 0);
}

std::optional<int> SimInstrument::serialPoll()
{
    wakeIfDue();
    catchUp(clockNow());
    if (!onBus())
        return std::nullopt;
    return statusSummary(clockNow());
}

// Errors, status and settings stay, and so does operationsDoneAtMs_: a *OPC? sent afterwards still
// waits for the operations. The min can end a busy spell early but not prolong it.
void SimInstrument::deviceClear()
{
    wakeIfDue();
    pending_.reset();
    busyUntilMs_ = std::min(busyUntilMs_, clockNow());
}

void SimInstrument::pushError(int code, const std::string& text)
{
    // Set first, so the event is recorded even when the queue has no room for the error.
    eventStatus_ |= eventBitFor(code);
    // A full queue keeps its oldest entries and marks the loss in its last one.
    if (errors_.size() >= kErrorQueueLength) {
        errors_.back() = "-350,\"Queue overflow\"";
        return;
    }
    errors_.push_back(std::to_string(code) + ",\"" + text + "\"");
}

// Besides the error queue, which *CLS empties, the command goes into rejected_ for the bench's
// report; past kMostRejections only the count grows.
void SimInstrument::reject(int code, const std::string& text, const std::string& command)
{
    pushError(code, text);
    if (rejected_.size() >= kMostRejections) {
        ++rejectionsNotKept_;
        return;
    }
    rejected_.push_back({command.size() > kLongestRejectedText ? command.substr(0, kLongestRejectedText) + "..." : command,
                         code, text});
}

void SimInstrument::stateChanged() const
{
    if (onStateChanged)
        onStateChanged();
}

}  // namespace sim
