// A stand-in for a vendor's VISA shared library, loaded at run time exactly as one would be. It
// keeps sessions and formatted I/O buffers as the VISA standard describes them, not as the
// simulated bench does, so the tests see what a real library would do with our calls:
// - a formatted write stays in the session's write buffer until a flush point: a line feed in
//   the format string (not in an argument), a full buffer, viFlush, or every call when the
//   session is in flush-on-access mode; closing a session drops what was never flushed;
// - viVQueryf flushes the write buffer before it reads;
// - "%t" reads up to the message's END; "%#t" stores at most the given count and, depending on
//   standinKeepReplyRest, leaves the rest in the read buffer (and on the device) or drops it up
//   to the END, the two behaviours libraries are seen with;
// - viFlush(VI_READ_BUF) drops the read buffer and reads the device on to the END of an unfinished
//   message.
// Its devices are IEEE 488.2 instruments in miniature: a query is answered from a table, and a
// new message discards an answer that was not read; a serial poll finds MAV while an answer
// waits. Or, after standinUseBench, they are the instruments of a simulated bench: each message
// goes to the bench, a read waits for the instrument's reply up to the session's time-out, and
// device clear and the serial poll are the bench's. The standin* functions control it. Reads can
// be held, as an instrument holds a reply it is still working on, and released from another
// thread while a read waits.
#include "sim/bench_file.h"
#include "sim/server/reply_wait.h"
#include "sim/server/real_time_clock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using ViStatus = std::int32_t;
using ViSession = std::uint32_t;

constexpr ViStatus kSuccess = 0;
constexpr ViStatus kErrorInvObject = static_cast<ViStatus>(0xBFFF000Eu);
constexpr ViStatus kErrorRsrcNfound = static_cast<ViStatus>(0xBFFF0011u);
constexpr ViStatus kErrorTmo = static_cast<ViStatus>(0xBFFF0015u);
constexpr ViStatus kErrorNsupAttr = static_cast<ViStatus>(0xBFFF001Du);
constexpr ViStatus kErrorNsupFmt = static_cast<ViStatus>(0xBFFF0029u);

constexpr std::uint32_t kAttrTmoValue = 0x3FFF001Au;
constexpr std::uint32_t kAttrWrBufOperMode = 0x3FFF002Du;
constexpr std::uint64_t kFlushOnAccess = 1;
constexpr std::uint64_t kFlushWhenFull = 2;

constexpr std::uint16_t kReadBuf = 1;
constexpr std::uint16_t kWriteBuf = 2;
constexpr std::uint16_t kReadBufDiscard = 4;
constexpr std::uint16_t kWriteBufDiscard = 8;
constexpr std::uint16_t kMessageAvailable = 0x10;

constexpr std::size_t kWriteBufferSize = 4096;
// The library takes a device's reply into its read buffer in pieces of this size.
constexpr std::size_t kReadBufferSize = 1024;
// A find list answers at most this often, so a caller that never stops is caught, not hung.
constexpr int kFindNextLimit = 10000;

struct Device {
    std::string resource;
    std::map<std::string, std::string> replies;  // query as received -> reply with its line feed
    std::vector<std::string> received;           // whole messages, without their line feed
    std::string partial;                         // bytes received since the last END
    std::string output;                          // the reply not yet read
    ViStatus writeError = kSuccess;              // every delivery fails with this when set
};

struct Session {
    bool resourceManager = false;
    ViSession parent = 0;
    std::size_t device = 0;
    std::string writeBuffer;
    std::string readBuffer;
    bool readBufferHoldsEnd = false;
    std::uint32_t timeoutMs = 2000;
    std::uint64_t writeMode = kFlushWhenFull;
};

struct FindList {
    std::vector<std::string> found;
    std::size_t next = 1;
};

struct State {
    std::vector<Device> devices;
    std::map<ViSession, Session> sessions;
    std::map<ViSession, FindList> findLists;
    ViSession nextHandle = 1;
    ViStatus openStatus = kSuccess;
    bool keepReplyRest = true;
    ViStatus findNextFailure = kSuccess;
    bool findNextRunsAway = false;
    int findNextCalls = 0;
    std::size_t droppedAtClose = 0;
    std::string text;  // backs the strings handed out by the control functions
};

State state;

// The simulated bench behind the devices, when there is one.
struct BenchBehind {
    std::unique_ptr<sim::RealTimeClock> clock;
    std::unique_ptr<sim::SimBench> bench;
};
BenchBehind behind;

Device* deviceAt(const char* resource)
{
    for (Device& d : state.devices) {
        if (d.resource == resource)
            return &d;
    }
    return nullptr;
}

Session* instrumentSession(ViSession vi)
{
    const auto it = state.sessions.find(vi);
    return it == state.sessions.end() || it->second.resourceManager ? nullptr : &it->second;
}

// The device takes bytes off the bus; a message is whole at its END.
void deliver(Device& device, const std::string& bytes, bool end, std::uint32_t timeoutMs)
{
    device.partial += bytes;
    if (!end)
        return;
    std::string message = device.partial;
    device.partial.clear();
    if (behind.bench) {
        device.output.clear();
        behind.bench->write(device.resource, message, timeoutMs);
        return;
    }
    if (!message.empty() && message.back() == '\n')
        message.pop_back();
    device.received.push_back(message);
    // A new message discards an answer nobody read (IEEE 488.2 "Query INTERRUPTED").
    device.output.clear();
    const auto reply = device.replies.find(message);
    if (reply != device.replies.end())
        device.output = reply->second;
    else if (message == "syst:err?")
        device.output = "+0,\"No error\"\n";
}

ViStatus flushWrite(Session& session, bool end)
{
    Device& device = state.devices[session.device];
    const std::string bytes = std::move(session.writeBuffer);
    session.writeBuffer.clear();
    if (device.writeError != kSuccess)
        return device.writeError;
    deliver(device, bytes, end, session.timeoutMs);
    return kSuccess;
}

// Formats the conversions the programs use ("%s", "%d", "%%") into the write buffer, flushing at
// every line feed of the format and whenever the buffer fills.
ViStatus formatWrite(Session& session, const char* format, va_list* args)
{
    const auto put = [&session](const std::string& text) {
        for (char c : text) {
            session.writeBuffer += c;
            if (session.writeBuffer.size() == kWriteBufferSize) {
                const ViStatus status = flushWrite(session, false);
                if (status != kSuccess)
                    return status;
            }
        }
        return kSuccess;
    };
    for (const char* p = format; *p != '\0'; ++p) {
        std::string piece(1, *p);
        if (p[0] == '%') {
            if (p[1] == 's')
                piece = va_arg(*args, const char*);
            else if (p[1] == 'd')
                piece = std::to_string(va_arg(*args, int));
            else if (p[1] == '%')
                piece = "%";
            else
                return kErrorNsupFmt;
            ++p;
        }
        ViStatus status = put(piece);
        if (status == kSuccess && p[0] == '\n')
            status = flushWrite(session, true);
        if (status != kSuccess)
            return status;
    }
    if (session.writeMode == kFlushOnAccess && !session.writeBuffer.empty())
        return flushWrite(session, true);
    return kSuccess;
}

// Moves the next piece of the device's reply into the read buffer; false when there is none.
bool fillReadBuffer(Session& session)
{
    Device& device = state.devices[session.device];
    if (device.output.empty() && behind.bench)
        sim::AwaitReply(*behind.bench, device.resource, sim::ReplyDeadlineAfter(session.timeoutMs), &device.output);
    if (device.output.empty())
        return false;
    const std::size_t take = std::min(kReadBufferSize, device.output.size());
    session.readBuffer += device.output.substr(0, take);
    device.output.erase(0, take);
    session.readBufferHoldsEnd = device.output.empty();
    return true;
}

// viFlush(VI_READ_BUF): drops the read buffer and, when the message in it had not ended, reads
// the device on to the END and drops that too.
void flushReadBuffer(Session& session)
{
    if (!session.readBuffer.empty() && !session.readBufferHoldsEnd)
        state.devices[session.device].output.clear();
    session.readBuffer.clear();
    session.readBufferHoldsEnd = false;
}

// While set, every read waits this long before it reads, unless released meanwhile. Apart from
// `state`: the test releases a read from its own thread while the read waits.
struct ReadHold {
    std::mutex mutex;
    std::condition_variable released;
    int holdMs = 0;
};
ReadHold readHold;

void waitWhileHeld()
{
    std::unique_lock lock(readHold.mutex);
    if (readHold.holdMs > 0)
        readHold.released.wait_for(lock, std::chrono::milliseconds(readHold.holdMs), [] { return readHold.holdMs == 0; });
}

// "%t" and "%#t": the characters of one message, up to its END.
ViStatus readMessage(Session& session, const char* format, va_list* args)
{
    waitWhileHeld();
    const bool counted = std::strcmp(format, "%#t") == 0;
    if (!counted && std::strcmp(format, "%t") != 0)
        return kErrorNsupFmt;
    int* count = counted ? va_arg(*args, int*) : nullptr;
    char* buffer = va_arg(*args, char*);
    const std::size_t room = counted ? static_cast<std::size_t>(std::max(*count, 0)) : SIZE_MAX;
    if (session.readBuffer.empty() && !fillReadBuffer(session))
        return kErrorTmo;
    std::size_t stored = 0;
    for (;;) {
        const std::size_t take = std::min(room - stored, session.readBuffer.size());
        std::memcpy(buffer + stored, session.readBuffer.data(), take);
        session.readBuffer.erase(0, take);
        stored += take;
        const bool messageRead = session.readBuffer.empty() && session.readBufferHoldsEnd;
        if (messageRead || stored == room)
            break;
        if (session.readBuffer.empty() && !fillReadBuffer(session))
            return kErrorTmo;
    }
    if (session.readBuffer.empty() && session.readBufferHoldsEnd) {
        session.readBufferHoldsEnd = false;
    } else if (!state.keepReplyRest) {
        // This library reads on to the END and drops what did not fit.
        session.readBuffer.clear();
        session.readBufferHoldsEnd = false;
        state.devices[session.device].output.clear();
    }
    if (counted)
        *count = static_cast<int>(stored);
    else
        buffer[stored] = '\0';
    return kSuccess;
}

void dropSession(std::map<ViSession, Session>::iterator it)
{
    state.droppedAtClose += it->second.writeBuffer.size();
    state.sessions.erase(it);
}

}  // namespace

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

// Control of the stand-in, for the tests.
STANDIN_EXPORT void standinReset()
{
    state = State{};
    behind = BenchBehind{};
}
// The devices are the instruments of the bench that file describes, its clock running `speed`
// times as fast as real time; the rejected commands are counted by standinBenchRejected.
STANDIN_EXPORT void standinUseBench(const char* benchFile, double speed)
{
    standinReset();
    behind.clock = std::make_unique<sim::RealTimeClock>(speed);
    behind.bench = sim::loadBench(benchFile, *behind.clock);
    for (const std::string& resource : behind.bench->presentResources())
        state.devices.push_back(Device{resource, {}, {}, {}, {}, kSuccess});
}
STANDIN_EXPORT int standinBenchRejected()
{
    return behind.bench ? static_cast<int>(behind.bench->rejectedCommands().size()) : 0;
}
// Every read from now on waits `ms` before it reads, until standinReleaseReads.
STANDIN_EXPORT void standinHoldReads(int ms)
{
    const std::lock_guard lock(readHold.mutex);
    readHold.holdMs = ms;
}
// Lets a waiting read go on at once, and later reads without waiting; any thread may call it.
STANDIN_EXPORT void standinReleaseReads()
{
    const std::lock_guard lock(readHold.mutex);
    readHold.holdMs = 0;
    readHold.released.notify_all();
}
STANDIN_EXPORT void standinSetOpenStatus(int status)
{
    state.openStatus = status;
}
STANDIN_EXPORT void standinAddDevice(const char* resource)
{
    state.devices.push_back(Device{resource, {}, {}, {}, {}, kSuccess});
}
STANDIN_EXPORT void standinSetReply(const char* resource, const char* query, const char* reply)
{
    deviceAt(resource)->replies[query] = reply;
}
STANDIN_EXPORT void standinSetWriteError(const char* resource, int status)
{
    deviceAt(resource)->writeError = status;
}
// The messages the device received whole, each followed by a line feed.
STANDIN_EXPORT const char* standinReceived(const char* resource)
{
    state.text.clear();
    for (const std::string& message : deviceAt(resource)->received)
        state.text += message + "\n";
    return state.text.c_str();
}
STANDIN_EXPORT void standinKeepReplyRest(int keep)
{
    state.keepReplyRest = keep != 0;
}
STANDIN_EXPORT void standinFailFindNext(int status)
{
    state.findNextFailure = status;
}
STANDIN_EXPORT void standinRunAwayFindNext(int runAway)
{
    state.findNextRunsAway = runAway != 0;
}
STANDIN_EXPORT int standinFindNextCalls()
{
    return state.findNextCalls;
}
STANDIN_EXPORT int standinDroppedAtClose()
{
    return static_cast<int>(state.droppedAtClose);
}
STANDIN_EXPORT int standinOpenObjects()
{
    return static_cast<int>(state.sessions.size() + state.findLists.size());
}

// The VISA functions the system backend loads.
STANDIN_EXPORT ViStatus viOpenDefaultRM(ViSession* rm)
{
    *rm = 0;
    if (state.openStatus < 0)
        return state.openStatus;
    *rm = state.nextHandle++;
    state.sessions[*rm].resourceManager = true;
    return state.openStatus;
}

STANDIN_EXPORT ViStatus viFindRsrc(ViSession rm, const char*, ViSession* list, std::uint32_t* count, char* first)
{
    *list = 0;
    *count = 0;
    first[0] = '\0';
    if (state.sessions.count(rm) == 0)
        return kErrorInvObject;
    FindList found;
    for (const Device& d : state.devices)
        found.found.push_back(d.resource);
    if (found.found.empty())
        return kErrorRsrcNfound;
    *count = static_cast<std::uint32_t>(found.found.size());
    std::snprintf(first, 256, "%s", found.found.front().c_str());
    *list = state.nextHandle++;
    state.findLists[*list] = std::move(found);
    return kSuccess;
}

STANDIN_EXPORT ViStatus viFindNext(ViSession list, char* next)
{
    next[0] = '\0';
    const auto it = state.findLists.find(list);
    if (it == state.findLists.end())
        return kErrorInvObject;
    if (++state.findNextCalls > kFindNextLimit)
        return kErrorRsrcNfound;
    if (state.findNextFailure != kSuccess)
        return state.findNextFailure;
    FindList& found = it->second;
    if (found.next >= found.found.size()) {
        if (!state.findNextRunsAway)
            return kErrorRsrcNfound;
        found.next = found.found.size() - 1;
    }
    std::snprintf(next, 256, "%s", found.found[found.next++].c_str());
    return kSuccess;
}

STANDIN_EXPORT ViStatus viOpen(ViSession rm, const char* resource, std::uint32_t, std::uint32_t, ViSession* vi)
{
    *vi = 0;
    const auto manager = state.sessions.find(rm);
    if (manager == state.sessions.end() || !manager->second.resourceManager)
        return kErrorInvObject;
    Device* device = deviceAt(resource);
    if (device == nullptr)
        return kErrorRsrcNfound;
    *vi = state.nextHandle++;
    Session& session = state.sessions[*vi];
    session.parent = rm;
    session.device = static_cast<std::size_t>(device - state.devices.data());
    return kSuccess;
}

STANDIN_EXPORT ViStatus viClose(ViSession object)
{
    if (state.findLists.erase(object) != 0)
        return kSuccess;
    const auto it = state.sessions.find(object);
    if (it == state.sessions.end())
        return kErrorInvObject;
    if (it->second.resourceManager) {
        for (auto child = state.sessions.begin(); child != state.sessions.end();) {
            auto current = child++;
            if (current->second.parent == object)
                dropSession(current);
        }
    }
    dropSession(state.sessions.find(object));
    return kSuccess;
}

STANDIN_EXPORT ViStatus viGetAttribute(ViSession vi, std::uint32_t attribute, void* value)
{
    Session* session = instrumentSession(vi);
    if (session == nullptr)
        return kErrorInvObject;
    if (attribute == kAttrTmoValue) {
        std::memcpy(value, &session->timeoutMs, sizeof session->timeoutMs);
        return kSuccess;
    }
    if (attribute == kAttrWrBufOperMode) {
        const std::uint16_t mode = static_cast<std::uint16_t>(session->writeMode);
        std::memcpy(value, &mode, sizeof mode);
        return kSuccess;
    }
    return kErrorNsupAttr;
}

STANDIN_EXPORT ViStatus viSetAttribute(ViSession vi, std::uint32_t attribute, std::uint64_t value)
{
    Session* session = instrumentSession(vi);
    if (session == nullptr)
        return kErrorInvObject;
    if (attribute == kAttrTmoValue)
        session->timeoutMs = static_cast<std::uint32_t>(value);
    else if (attribute == kAttrWrBufOperMode)
        session->writeMode = value;
    else
        return kErrorNsupAttr;
    return kSuccess;
}

// Like a real library, it describes a status only through an object it knows.
STANDIN_EXPORT ViStatus viStatusDesc(ViSession vi, ViStatus status, char* text)
{
    if (state.sessions.count(vi) == 0)
        return kErrorInvObject;
    std::snprintf(text, 256, "standin status %d", status);
    return kSuccess;
}

STANDIN_EXPORT ViStatus viClear(ViSession vi)
{
    Session* session = instrumentSession(vi);
    if (session == nullptr)
        return kErrorInvObject;
    session->writeBuffer.clear();
    session->readBuffer.clear();
    session->readBufferHoldsEnd = false;
    Device& device = state.devices[session->device];
    device.partial.clear();
    device.output.clear();
    if (behind.bench)
        return behind.bench->clear(device.resource, session->timeoutMs) == 0 ? kSuccess : kErrorTmo;
    return kSuccess;
}

STANDIN_EXPORT ViStatus viReadSTB(ViSession vi, std::uint16_t* statusByte)
{
    *statusByte = 0;
    Session* session = instrumentSession(vi);
    if (session == nullptr)
        return kErrorInvObject;
    const Device& device = state.devices[session->device];
    if (behind.bench)
        return behind.bench->serialPoll(device.resource, statusByte, session->timeoutMs) == 0 ? kSuccess : kErrorTmo;
    // What the library has taken of a reply into its read buffer is off the device.
    *statusByte = device.output.empty() ? 0 : kMessageAvailable;
    return kSuccess;
}

STANDIN_EXPORT ViStatus viFlush(ViSession vi, std::uint16_t mask)
{
    Session* session = instrumentSession(vi);
    if (session == nullptr)
        return kErrorInvObject;
    if (mask & kReadBuf)
        flushReadBuffer(*session);
    if (mask & kReadBufDiscard) {
        session->readBuffer.clear();
        session->readBufferHoldsEnd = false;
    }
    if (mask & kWriteBufDiscard)
        session->writeBuffer.clear();
    if ((mask & kWriteBuf) && !session->writeBuffer.empty())
        return flushWrite(*session, true);
    return kSuccess;
}

STANDIN_EXPORT ViStatus viVPrintf(ViSession vi, const char* format, va_list args)
{
    Session* session = instrumentSession(vi);
    if (session == nullptr)
        return kErrorInvObject;
    va_list copy;
    va_copy(copy, args);
    const ViStatus status = formatWrite(*session, format, &copy);
    va_end(copy);
    return status;
}

STANDIN_EXPORT ViStatus viVQueryf(ViSession vi, const char* writeFormat, const char* readFormat, va_list args)
{
    Session* session = instrumentSession(vi);
    if (session == nullptr)
        return kErrorInvObject;
    va_list copy;
    va_copy(copy, args);
    ViStatus status = formatWrite(*session, writeFormat, &copy);
    // The query's write is flushed before its read, whatever the format.
    if (status == kSuccess && !session->writeBuffer.empty())
        status = flushWrite(*session, true);
    if (status == kSuccess)
        status = readMessage(*session, readFormat, &copy);
    va_end(copy);
    return status;
}

STANDIN_EXPORT ViStatus viVScanf(ViSession vi, const char* readFormat, va_list args)
{
    Session* session = instrumentSession(vi);
    if (session == nullptr)
        return kErrorInvObject;
    va_list copy;
    va_copy(copy, args);
    const ViStatus status = readMessage(*session, readFormat, &copy);
    va_end(copy);
    return status;
}
