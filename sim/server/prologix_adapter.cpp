#include "sim/server/prologix_adapter.h"

#include "platform/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace sim {
namespace {

constexpr char kEscape = 27;

// A line this long with no end is no adapter command or instrument message: its client is dropped
// (as the socket server drops one), or it would grow the server without bound.
constexpr std::size_t kLongestLine = 1024 * 1024;
// A client that takes none of what the adapter sends for this long is dropped.
constexpr int kLongestStallMs = 10000;

// Waits up to `ms` for one of the stop descriptors; true when one became readable.
bool stopWithin(const std::vector<int>& stopFds, int ms)
{
    std::vector<pollfd> watched;
    for (const int fd : stopFds)
        watched.push_back({fd, POLLIN, 0});
    // With nothing to watch this is a plain sleep of `ms`, so the caller gets its delay either
    // way.
    if (watched.empty()) {
        ::poll(nullptr, 0, ms);
        return false;
    }
    return ::poll(watched.data(), watched.size(), ms) > 0;
}

}  // namespace

// Built from the current address on each call, so "++addr 5" sends the next message to
// GPIB0::5::INSTR.
std::string PrologixAdapter::resource() const
{
    return "GPIB0::" + std::to_string(address_) + "::INSTR";
}

bool PrologixAdapter::send(int fd, const std::string& text)
{
    std::size_t sent = 0;
    int stalledMs = 0;
    while (sent < text.size()) {
        const ssize_t n = ::write(fd, text.data() + sent, text.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            stalledMs = 0;
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EINTR) || stalledMs >= kLongestStallMs)
            return false;
        // The client does not read: wait for it, but never past a stop.
        std::vector<pollfd> watched{{fd, POLLOUT, 0}};
        for (const int stop : *stopFds_)
            watched.push_back({stop, POLLIN, 0});
        constexpr int kLookAgainMs = 100;
        if (::poll(watched.data(), watched.size(), kLookAgainMs) == 0)
            stalledMs += kLookAgainMs;
        for (std::size_t i = 1; i < watched.size(); ++i) {
            if (watched[i].revents != 0) {
                stopped_ = true;
                return false;
            }
        }
    }
    return true;
}

bool PrologixAdapter::readReply(int fd, const std::vector<int>& stopFds)
{
    // Nobody can answer at this address, but the client still sees the whole read timeout pass
    // before it can go on.
    if (bench_.find(resource()) == nullptr) {
        stopped_ = stopWithin(stopFds, readTimeoutMs_);
        return true;
    }
    int waitedMs = 0;
    for (;;) {
        const std::optional<std::int64_t> ready = bench_.replyReadyAtMs(resource());
        if (ready && *ready <= bench_.clock().nowMs()) {
            std::string reply;
            if (bench_.read(resource(), &reply, 0) == visa::VI_SUCCESS)
                return send(fd, reply);
        }
        // The instrument's time runs `speed_` times as fast as ours.
        const int untilReady = ready && *ready < SimInstrument::kNever
                                   ? static_cast<int>(static_cast<double>(*ready - bench_.clock().nowMs()) / speed_) + 1
                                   : readTimeoutMs_;
        // Sleeps until the reply is due, at least 1 ms so the loop does not spin, and never past
        // the rest of the timeout. At speed 10 a reply due in 500 instrument ms gives 500 / 10 + 1
        // = 51 ms; the added 1 makes up for the truncation.
        const int wait = std::min(std::max(untilReady, 1), readTimeoutMs_ - waitedMs);
        if (wait <= 0)
            return true;  // the adapter gives up: nothing is sent
        if (stopWithin(stopFds, wait)) {
            stopped_ = true;
            return true;
        }
        waitedMs += wait;
    }
}

bool PrologixAdapter::carryOut(int fd, const std::string& line, bool command, const std::vector<int>& stopFds)
{
    if (!command) {
        if (bench_.find(resource()) != nullptr)
            bench_.write(resource(), line, visa::kDefaultTimeoutMs);
        return !autoRead_ || readReply(fd, stopFds);
    }
    const std::vector<std::string> words = platform::split(platform::trim(line.substr(2)), ' ');
    const std::string name = platform::toLower(words.empty() ? std::string() : words.front());
    const std::string argument = words.size() > 1 ? words[1] : std::string();
    const std::optional<long long> number = platform::parseInteger(argument);
    if (name == "ver")
        return send(fd, std::string(kVersion) + "\r\n");
    if (name == "addr") {
        if (argument.empty())
            return send(fd, std::to_string(address_) + "\r\n");
        if (number && *number >= 0 && *number <= 30)
            address_ = static_cast<int>(*number);
    } else if (name == "auto") {
        if (argument.empty())
            return send(fd, std::string(autoRead_ ? "1" : "0") + "\r\n");
        autoRead_ = number == 1;
    } else if (name == "read_tmo_ms") {
        if (number && *number >= 1 && *number <= 3000)
            readTimeoutMs_ = static_cast<int>(*number);
    } else if (name == "read") {
        return readReply(fd, stopFds);
    } else if (name == "clr") {
        if (bench_.find(resource()) != nullptr)
            bench_.clear(resource(), visa::kDefaultTimeoutMs);
    } else if (name == "spoll") {
        // A serial poll of the address given, or the current one; nobody there answers nothing.
        const std::string polled =
            number && *number >= 0 && *number <= 30 ? "GPIB0::" + std::to_string(*number) + "::INSTR" : resource();
        std::uint16_t statusByte = 0;
        if (visa::failed(bench_.serialPoll(polled, &statusByte, visa::kDefaultTimeoutMs)))
            return true;
        return send(fd, std::to_string(statusByte) + "\r\n");
    }
    // ++mode, ++eoi, ++eos, ++eot_enable and the rest are taken as given: the emulation keeps the
    // controller mode the programs set, EOI on the last byte and no added terminator.
    return true;
}

bool PrologixAdapter::serve(int fd, const std::vector<int>& stopFds)
{
    std::string line;
    bool escaped = false;
    bool command = false;  // the line began with an unescaped "++"
    bool lineStart = true;
    stopped_ = false;
    stopFds_ = &stopFds;
    for (;;) {
        std::vector<pollfd> watched{{fd, POLLIN, 0}};
        for (const int stop : stopFds)
            watched.push_back({stop, POLLIN, 0});
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR)
                continue;  // a stop signal shows on its descriptor at the next poll
            return true;
        }
        for (std::size_t i = 1; i < watched.size(); ++i)
            if (watched[i].revents != 0)
                return false;
        char chunk[4096];
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (got <= 0)
            return true;  // the client closed the stream (a pseudo-terminal's slave: EIO)
        for (ssize_t i = 0; i < got; ++i) {
            const char c = chunk[i];
            if (escaped) {
                line += c;
                if (line.size() > kLongestLine)
                    return true;
                escaped = false;
                lineStart = false;
                continue;
            }
            if (c == kEscape) {
                escaped = true;
                continue;
            }
            if (c == '\n' || c == '\r') {
                if (!line.empty() && !carryOut(fd, line, command, stopFds))
                    return !stopped_;
                if (stopped_)
                    return false;
                line.clear();
                command = false;
                lineStart = true;
                continue;
            }
            line += c;
            if (line.size() > kLongestLine)
                return true;
            if (lineStart && line == "++")
                command = true;
            lineStart = lineStart && line.size() < 2;
        }
    }
}

int OpenAdapterTerminal(std::string* path)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        if (master >= 0)
            ::close(master);
        return -1;
    }
    *path = ::ptsname(master);
    // Raw from the start: a client that writes before it sets the line up is not echoed.
    termios settings{};
    if (::tcgetattr(master, &settings) == 0) {
        ::cfmakeraw(&settings);
        ::tcsetattr(master, TCSANOW, &settings);
    }
    return master;
}

}  // namespace sim
