/*
 * Emulates an instrument, bare or behind an adapter, whose answers are scheduled by time. Received
 * bytes are cut into lines, each line is turned into an answer, and the answer is queued as chunks
 * keyed by when they are due. One loop per client sends what is due, takes further lines unless a
 * slow answer is still queued, then sleeps in poll until the next chunk, new input or the stop.
 */
#include "line_peer.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;
constexpr char kEscape = 27;

struct Chunk {
    std::string bytes;
    bool holdsInput;  // the peer takes no next line until this has gone out
    bool stray;
};

}  // namespace

LinePeer::LinePeer(Ways ways) : ways_(std::move(ways))
{
    server_.start([this] { serve(); });
}

std::string LinePeer::resource() const
{
    const std::string socket = server_.resource();  // "TCPIP0::127.0.0.1::<port>::SOCKET"
    if (ways_.form == Form::Socket)
        return socket;
    const std::size_t end = socket.rfind("::");
    const std::size_t begin = socket.rfind("::", end - 1) + 2;
    return "PRLGX-TCPIP::127.0.0.1::" + socket.substr(begin, end - begin) + "::14::INSTR";
}

void LinePeer::serve()
{
    for (;;) {
        const int client = server_.nextClient();
        if (client < 0)
            return;
        const bool goOn = serveClient(client);
        ::close(client);
        if (!goOn)
            return;
    }
}

LinePeer::Answer LinePeer::answerTo(const std::string& line, bool command)
{
    if (ways_.form == Form::Socket) {
        if (line.empty() || line.back() != '?')
            return {};
        return {"re:" + line + ways_.lineEnd, line == ways_.slowQuery};
    }
    // A message for the instrument is only remembered here; its answer waits for a "++read".
    if (!command) {
        lastMessage_ = line.substr(0, line.find_last_not_of("\r\n") + 1);  // without its escaped end
        return {};
    }
    if (line == "++ver")
        return {std::string(kVersion) + "\r\n", false, false};
    if (line == "++spoll")
        return {"0\r\n", false, false};
    // "++read_tmo_ms" also starts with "++read" but is a setting, so it must not use up the
    // pending answer.
    if (line.rfind("++read", 0) != 0 || line.rfind("++read_", 0) == 0 || lastMessage_.empty())
        return {};
    // The instrument has one answer to its message, then nothing more to read.
    Answer answer{"re:" + lastMessage_ + ways_.lineEnd, lastMessage_ == ways_.slowQuery};
    lastMessage_.clear();
    return answer;
}

bool LinePeer::serveClient(int client)
{
    std::multimap<Clock::time_point, Chunk> outgoing;  // by when it goes, in order among equals
    std::string input;
    std::string line;
    bool escaped = false;
    bool command = false;
    const auto take = [&](const std::string& complete, bool isCommand) {
        const Answer answer = answerTo(complete, isCommand);
        if (answer.text.empty())
            return;
        auto due = Clock::now();
        // Each character is due one step after the one before: "re:SLOW?\n" at 30 ms goes out from
        // 30 to 270 ms. Since due ends at the last character, a stray line is timed from the end
        // of the answer.
        if (answer.slow) {
            for (const char c : answer.text)
                outgoing.emplace(due += std::chrono::milliseconds(ways_.slowCharacterMs), Chunk{{c}, true, false});
        } else {
            outgoing.emplace(due, Chunk{answer.text, false, false});
        }
        if (!ways_.strayLine.empty() && answer.fromInstrument)
            outgoing.emplace(due + std::chrono::milliseconds(ways_.strayAfterMs), Chunk{ways_.strayLine, false, true});
    };
    for (;;) {
        while (!outgoing.empty() && outgoing.begin()->first <= Clock::now()) {
            const Chunk& chunk = outgoing.begin()->second;
            if (::send(client, chunk.bytes.data(), chunk.bytes.size(), MSG_NOSIGNAL) < 0)
                return true;
            // Counted only after send has accepted the bytes, so a test waiting on the count knows
            // the line has been written.
            straysSent_ += chunk.stray ? 1 : 0;
            outgoing.erase(outgoing.begin());
        }
        // What the client sent is taken a line at a time, each once a slow answer before has gone.
        while (!input.empty() &&
               std::none_of(outgoing.begin(), outgoing.end(), [](const auto& c) { return c.second.holdsInput; })) {
            const char c = input.front();
            input.erase(0, 1);
            // The byte after an escape is taken literally, so an escaped line feed joins the
            // message and only a bare one ends it. Likewise, an escaped '+' at the start does not
            // make the line an adapter command.
            if (ways_.form == Form::Adapter && !escaped && c == kEscape) {
                escaped = true;
                continue;
            }
            if (!escaped && c == '\n') {
                take(line, command);
                line.clear();
                command = false;
            } else if (escaped || c != '\r') {
                command = command || (line.empty() && !escaped && c == '+');
                line += c;
            }
            escaped = false;
        }
        sending_ = !outgoing.empty();
        int waitMs = 10000;
        // Rounded up, as truncating would turn the last fraction of a millisecond into a zero wait
        // and spin until the chunk is due.
        if (!outgoing.empty())
            waitMs = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(outgoing.begin()->first -
                                                                                   Clock::now())
                                          .count());
        pollfd p[2] = {{client, POLLIN, 0}, {server_.stopFd(), POLLIN, 0}};
        // A chunk already overdue gives a negative wait, which poll would take as no time limit.
        const int ready = ::poll(p, 2, std::max(waitMs, 0));
        if (ready < 0 || p[1].revents != 0 || (ready == 0 && outgoing.empty()))
            return false;  // ten seconds without a word, or the test is over
        if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            continue;
        char chunk[4096];
        const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
        if (got <= 0)
            return true;
        input.append(chunk, static_cast<std::size_t>(got));
    }
}

}  // namespace testing_support
