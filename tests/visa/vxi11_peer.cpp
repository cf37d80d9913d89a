/*
 * Plays a VXI-11 device over TCP on a thread of its own, serving one connection after another.
 * Incoming bytes are cut into RPC records and decoded into calls; each call is logged, put to the
 * script and, if the script declines, given the sound answer. Answers join a queue of timed sends,
 * and one poll loop both reads and sends, so a new call is noticed while an old reply is still
 * trickling out. The mutex guards the call log and the last written message, which the serving
 * thread shares with the test's threads.
 */
#include "vxi11_peer.h"

#include <chrono>
#include <deque>
#include <map>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

// No wait of the peer lasts longer: a test that forgets its client still ends.
constexpr int kLongestWaitMs = 10000;

void putWord(std::string* bytes, std::uint32_t word)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes->push_back(static_cast<char>((word >> shift) & 0xFFu));
}

// Reads a big-endian word, or 0 where the bytes run out, so callers may read first and check the
// size afterwards. The cast to unsigned keeps bytes of 0x80 and above from being sign-extended
// over the rest.
std::uint32_t wordAt(const std::string& bytes, std::size_t at)
{
    if (at + 4 > bytes.size())
        return 0;
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < 4; ++i)
        word = (word << 8) | static_cast<unsigned char>(bytes[at + i]);
    return word;
}

// Rounds up to the 4-byte units of XDR: 6 becomes 8, and 8 stays 8.
std::size_t padded(std::size_t size)
{
    return (size + 3) & ~std::size_t{3};
}

// The call in one record's body.
Vxi11Call readCall(const std::string& body)
{
    Vxi11Call call;
    call.xid = wordAt(body, 0);
    call.procedure = wordAt(body, 20);
    // With empty credentials and verifier this goes 28, 32, 36, 40, so the procedure's arguments
    // begin at byte 40.
    std::size_t at = 28;                  // past the credentials' flavour
    at += 4 + padded(wordAt(body, at));   // the credentials
    at += 4;                              // the verifier's flavour
    at += 4 + padded(wordAt(body, at));   // the verifier
    if (call.procedure == kDeviceWrite) { // lid, io_timeout, lock_timeout, flags, data
        call.flags = wordAt(body, at + 12);
        const std::size_t size = wordAt(body, at + 16);
        // Data cut short by the end of the record is left empty, not taken in part.
        if (at + 20 + size <= body.size())
            call.data = body.substr(at + 20, size);
    } else if (call.procedure == kDeviceRead) {
        call.requestSize = wordAt(body, at + 4);
    }
    return call;
}

// Takes whole records off the front of `input`; their bodies.
std::vector<std::string> takeRecords(std::string* input)
{
    std::vector<std::string> records;
    std::string body;
    std::size_t at = 0;
    for (;;) {
        const std::uint32_t mark = wordAt(*input, at);
        const std::size_t size = mark & 0x7FFFFFFFu;
        // Stops at an incomplete fragment. Input is erased only once a record's last fragment is
        // in, so earlier fragments of an unfinished record stay there and are gathered again on
        // the next call.
        if (at + 4 > input->size() || at + 4 + size > input->size())
            break;
        body.append(*input, at + 4, size);
        at += 4 + size;
        if ((mark & 0x80000000u) != 0) {
            records.push_back(body);
            body.clear();
            input->erase(0, at);
            at = 0;
        }
    }
    return records;
}

} // namespace

Vxi11Peer::Vxi11Peer(Script script) : script_(std::move(script))
{
    server_.start([this] { serve(); });
}

std::vector<Vxi11Call> Vxi11Peer::calls() const
{
    const std::lock_guard lock(mutex_);
    return calls_;
}

int Vxi11Peer::callsOf(std::uint32_t procedure) const
{
    const std::lock_guard lock(mutex_);
    int count = 0;
    for (const Vxi11Call& call : calls_)
        count += call.procedure == procedure ? 1 : 0;
    return count;
}

std::string Vxi11Peer::reply(std::uint32_t xid, const std::vector<std::uint32_t>& results,
                             const std::optional<std::string>& opaque, std::uint32_t verifierBytes)
{
    std::string body;
    for (const std::uint32_t word : {xid, 1u, 0u, 0u, verifierBytes}) // a reply, accepted, its verifier
        putWord(&body, word);
    // The length word before this holds the unpadded size; the padding is added to the bytes
    // alone.
    body.append(padded(verifierBytes), 'v');
    putWord(&body, 0); // success
    for (const std::uint32_t word : results)
        putWord(&body, word);
    // An empty string still writes a length of 0, whereas nullopt writes nothing.
    if (opaque) {
        putWord(&body, static_cast<std::uint32_t>(opaque->size()));
        body += *opaque;
        body.append(padded(opaque->size()) - opaque->size(), '\0');
    }
    std::string record;
    // The top bit marks the only fragment as the last. A 44-byte body gives 0x8000002C.
    putWord(&record, 0x80000000u | static_cast<std::uint32_t>(body.size()));
    return record + body;
}

std::vector<Vxi11Send> Vxi11Peer::soundAnswer(const Vxi11Call& call)
{
    switch (call.procedure) {
    case kCreateLink:
        return {{reply(call.xid, {0, 7, 0, 1024})}};
    case kDeviceWrite: {
        const std::lock_guard lock(mutex_);
        // Each write replaces the one before, so after a message sent in parts a read returns only
        // the last part.
        lastWritten_ = call.data;
        return {{reply(call.xid, {0, static_cast<std::uint32_t>(call.data.size())})}};
    }
    case kDeviceRead: {
        const std::lock_guard lock(mutex_);
        return {{reply(call.xid, {0, kEndReason}, lastWritten_)}};
    }
    case kDeviceReadStb:
        return {{reply(call.xid, {0, 0x42})}};
    default:
        return {{reply(call.xid, {0})}};
    }
}

void Vxi11Peer::serve()
{
    for (;;) {
        pollfd waitAccept[2] = {{server_.listener(), POLLIN, 0}, {server_.stopFd(), POLLIN, 0}};
        if (::poll(waitAccept, 2, kLongestWaitMs) <= 0 || waitAccept[1].revents != 0)
            return;
        const int client = ::accept(server_.listener(), nullptr, nullptr);
        if (client < 0 || !serveClient(client))
            return;
    }
}

// Returns true when the client has gone and another may be accepted, false when the peer is
// stopping or has waited too long, which ends the serving thread.
bool Vxi11Peer::serveClient(int client)
{
    std::string input;
    std::deque<Vxi11Send> pending;
    // Kept per connection, so the script's count starts again at 0 when a client reconnects.
    std::map<std::uint32_t, int> seen; // calls so far by procedure
    Clock::time_point due = Clock::now();
    for (;;) {
        // Never below 0, because poll takes a negative time as no limit at all.
        const int waitMs =
            pending.empty()
                ? kLongestWaitMs
                : static_cast<int>(std::max<long long>(
                      0, std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count()));
        pollfd p[2] = {{client, POLLIN, 0}, {server_.stopFd(), POLLIN, 0}};
        const int ready = ::poll(p, 2, waitMs);
        if (ready < 0 || p[1].revents != 0 || (ready == 0 && pending.empty())) {
            ::close(client);
            return false;
        }
        if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            char chunk[65536];
            const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
            if (got <= 0)
                break;
            input.append(chunk, static_cast<std::size_t>(got));
            for (const std::string& body : takeRecords(&input)) {
                const Vxi11Call call = readCall(body);
                {
                    const std::lock_guard lock(mutex_);
                    calls_.push_back(call);
                }
                // Done before the new answer is queued, so that answer is not dropped along with
                // the stale sends.
                for (auto it = pending.begin(); it != pending.end(); ++it)
                    if (it->untilNextCall) {
                        pending.erase(it, pending.end());
                        break;
                    }
                std::optional<std::vector<Vxi11Send>> answer;
                if (script_) {
                    std::string written;
                    {
                        // The lock is released before the script runs, so a script may call back
                        // into the peer without deadlock.
                        const std::lock_guard lock(mutex_);
                        written = lastWritten_;
                    }
                    answer = script_(call, seen[call.procedure]++, written);
                }
                if (!answer)
                    answer = soundAnswer(call);
                // A send already waiting keeps its own due time; the new answer's delay then
                // counts from the send before it.
                if (pending.empty() && !answer->empty())
                    due = Clock::now() + std::chrono::milliseconds(answer->front().afterMs);
                pending.insert(pending.end(), answer->begin(), answer->end());
            }
        }
        while (!pending.empty() && Clock::now() >= due) {
            const Vxi11Send send = pending.front();
            pending.pop_front();
            if (send.endless) {
                if (!sendEndless(client, send.bytes))
                    break;
            } else if (::send(client, send.bytes.data(), send.bytes.size(), MSG_NOSIGNAL) < 0) {
                // Leaves only the sending loop; the next poll and recv find the connection gone.
                break;
            }
            if (!pending.empty())
                due = Clock::now() + std::chrono::milliseconds(pending.front().afterMs);
        }
    }
    ::close(client);
    return true;
}

// Returns false on every path. It does not read from the client meanwhile, but it does watch for
// the peer's stop.
bool Vxi11Peer::sendEndless(int client, const std::string& bytes)
{
    if (::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0)
        return false;
    const std::string zeros(65536, '\0');
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(kLongestWaitMs);
    while (Clock::now() < end) {
        pollfd p[2] = {{client, POLLOUT, 0}, {server_.stopFd(), POLLIN, 0}};
        if (::poll(p, 2, kLongestWaitMs) <= 0 || p[1].revents != 0 || (p[0].revents & (POLLERR | POLLHUP)) != 0)
            return false;
        // A full socket buffer is no failure: the loop goes back to poll until the client takes
        // more.
        if (::send(client, zeros.data(), zeros.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN)
            return false;
    }
    return false;
}

} // namespace testing_support
