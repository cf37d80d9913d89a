// libt530-sim-gpib: a stand-in for linux-gpib's library with the simulated bench on its board 0,
// so that Backend = linux-gpib runs on the bench (the tests and benchmarks load it as
// GpibLibrary), loaded at run time exactly as the real library would be: the bench file is named by LINKWRIGHT_GPIB_STANDIN_BENCH
// (read again whenever it changes) and its clock runs LINKWRIGHT_GPIB_STANDIN_SPEED times as fast
// as real time. It keeps the board's ways where a client can go wrong:
// - a device descriptor is made for any address; writing to one where nobody listens fails with
//   ENOL, as does reading from it;
// - a serial poll (ibrsp) reads the instrument's status byte, its unread reply left as it was;
// - a read waits for the instrument's reply up to the descriptor's time-out and then fails with
//   EABO and TIMO in the status; it returns at most the count asked for and sets END only with the
//   reply's last byte, the rest waiting for the next read;
// - the status word, error and count of the last call are the calling thread's.
#include "sim/bench_file.h"
#include "sim/server/real_time_clock.h"
#include "sim/sim_bench.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr int kError = 0x8000;
constexpr int kTimeout = 0x4000;
constexpr int kEnd = 0x2000;
constexpr int kComplete = 0x0100;
constexpr int kNoListener = 2;  // ENOL
constexpr int kAborted = 6;     // EABO
constexpr int kNoBoard = 7;     // ENEB
constexpr int kBadArgument = 4; // EARG

constexpr std::array<double, 18> kTimeoutMs{0,   0.01, 0.03, 0.1,  0.3,    1,      3,      10,     30,
                                            100, 300,  1000, 3000, 10000, 30000, 100000, 300000, 1000000};

thread_local int status = 0;
thread_local int error = 0;
thread_local long count = 0;

struct Device {
    std::string resource;
    int timeoutCode = 13;
    std::string pending;  // the rest of a reply longer than the last read asked for
};

struct Board {
    std::string benchFile;
    double speed = 1.0;
    std::unique_ptr<sim::RealTimeClock> clock;
    std::unique_ptr<sim::SimBench> bench;
    std::map<int, Device> devices;
    int nextDescriptor = 32;
};

std::mutex boardMutex;
Board board;

int fail(int code, int extra = 0)
{
    status = kError | extra;
    error = code;
    count = 0;
    return status;
}

int done(long bytes, bool end = false)
{
    status = kComplete | (end ? kEnd : 0);
    error = 0;
    count = bytes;
    return status;
}

// The bench the environment names, loaded anew when it names another; nothing without one.
sim::SimBench* bench()
{
    const char* file = std::getenv("LINKWRIGHT_GPIB_STANDIN_BENCH");
    if (file == nullptr)
        return nullptr;
    if (board.bench && board.benchFile == file)
        return board.bench.get();
    const char* speed = std::getenv("LINKWRIGHT_GPIB_STANDIN_SPEED");
    board.speed = speed != nullptr ? std::atof(speed) : 1.0;
    board.devices.clear();
    board.bench.reset();
    board.clock = std::make_unique<sim::RealTimeClock>(board.speed);
    board.bench = sim::loadBench(file, *board.clock, std::filesystem::path(file).parent_path());
    board.benchFile = file;
    return board.bench.get();
}

Device* device(int descriptor)
{
    const auto it = board.devices.find(descriptor);
    return it == board.devices.end() ? nullptr : &it->second;
}



bool listening(sim::SimBench& b, const std::string& resource)
{
    for (const std::string& present : b.presentResources())
        if (present == resource)
            return true;
    return false;
}

// The device of a descriptor with a listener at its address; nothing, with the call failed,
// otherwise.
Device* listeningDevice(int descriptor)
{
    Device* d = device(descriptor);
    if (d == nullptr) {
        fail(kBadArgument);
        return nullptr;
    }
    if (!listening(*board.bench, d->resource)) {
        fail(kNoListener);
        return nullptr;
    }
    return d;
}

}  // namespace

extern "C" {

int ibdev(int boardIndex, int pad, int, int timo, int, int)
{
    const std::lock_guard lock(boardMutex);
    if (boardIndex != 0 || bench() == nullptr) {
        fail(kNoBoard);
        return -1;
    }
    if (pad < 0 || pad > 30 || timo < 0 || timo >= static_cast<int>(kTimeoutMs.size())) {
        fail(kBadArgument);
        return -1;
    }
    const int descriptor = board.nextDescriptor++;
    board.devices[descriptor] = {"GPIB0::" + std::to_string(pad) + "::INSTR", timo, {}};
    done(0);
    return descriptor;
}

int ibonl(int descriptor, int)
{
    const std::lock_guard lock(boardMutex);
    return board.devices.erase(descriptor) != 0 ? done(0) : fail(kBadArgument);
}

int ibtmo(int descriptor, int timo)
{
    const std::lock_guard lock(boardMutex);
    Device* d = device(descriptor);
    if (d == nullptr || timo < 0 || timo >= static_cast<int>(kTimeoutMs.size()))
        return fail(kBadArgument);
    d->timeoutCode = timo;
    return done(0);
}

int ibln(int, int pad, int, short* found)
{
    const std::lock_guard lock(boardMutex);
    sim::SimBench* b = bench();
    if (b == nullptr)
        return fail(kNoBoard);
    *found = listening(*b, "GPIB0::" + std::to_string(pad) + "::INSTR") ? 1 : 0;
    return done(0);
}

int ibclr(int descriptor)
{
    const std::lock_guard lock(boardMutex);
    Device* d = listeningDevice(descriptor);
    if (d == nullptr)
        return status;
    d->pending.clear();
    board.bench->clear(d->resource, 10000);
    return done(0);
}

int ibrsp(int descriptor, char* statusByte)
{
    const std::lock_guard lock(boardMutex);
    Device* d = listeningDevice(descriptor);
    if (d == nullptr)
        return status;
    std::uint16_t polled = 0;
    if (visa::failed(board.bench->serialPoll(d->resource, &polled, 10000)))
        return fail(kNoListener);
    *statusByte = static_cast<char>(polled);
    return done(0);
}

int ibwrt(int descriptor, const void* data, long bytes)
{
    const std::lock_guard lock(boardMutex);
    Device* d = listeningDevice(descriptor);
    if (d == nullptr)
        return status;
    d->pending.clear();
    board.bench->write(d->resource, std::string(static_cast<const char*>(data), static_cast<std::size_t>(bytes)), 10000);
    return done(bytes);
}

int ibrd(int descriptor, void* buffer, long bytes)
{
    std::unique_lock lock(boardMutex);
    Device* d = listeningDevice(descriptor);
    if (d == nullptr)
        return status;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::microseconds(static_cast<long long>(kTimeoutMs.at(d->timeoutCode) * 1000));
    while (d->pending.empty()) {
        const std::optional<std::int64_t> ready = board.bench->replyReadyAtMs(d->resource);
        if (ready && *ready <= board.clock->nowMs()) {
            board.bench->read(d->resource, &d->pending, 0);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return fail(kAborted, kTimeout);
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        lock.lock();
        d = device(descriptor);
        if (d == nullptr)
            return fail(kBadArgument);
    }
    const std::size_t given = std::min(d->pending.size(), static_cast<std::size_t>(std::max(0L, bytes)));
    std::memcpy(buffer, d->pending.data(), given);
    d->pending.erase(0, given);
    return done(static_cast<long>(given), d->pending.empty());
}

int ThreadIbsta() { return status; }
int ThreadIberr() { return error; }
long ThreadIbcntl() { return count; }

// For the tests: how many commands the bench could not take.
int standinGpibRejectedCount()
{
    const std::lock_guard lock(boardMutex);
    return board.bench ? static_cast<int>(board.bench->rejectedCommands().size()) : 0;
}

// For the tests: every bus event of the bench, one line each.
const char* standinGpibTranscript()
{
    const std::lock_guard lock(boardMutex);
    static std::string text;
    text = board.bench ? board.bench->transcript().dump() : std::string();
    return text.c_str();
}

}  // extern "C"
