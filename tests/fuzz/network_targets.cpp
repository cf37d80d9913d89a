#include "network_targets.h"

#include "loopback_server.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "sim/bench_file.h"
#include "sim/server/bench_server.h"
#include "sim/server/prologix_adapter.h"
#include "sim/server/vxi11_gateway.h"
#include "visa/prologix_visa.h"
#include "visa/socket_visa.h"
#include "visa/vxi11_visa.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace fuzzing {
namespace {

// The bench's time moves on a millisecond each time anyone looks at it, so a reply the bench has
// yet to make is ready a few looks later, the same for every run of an input, and no server or
// client waits for the real clock's pace.
class SteppingClock : public platform::Clock {
public:
    std::int64_t nowMs() const override { return now_ += 1; }
    void waitMs(std::int64_t ms) override { now_ += std::max<std::int64_t>(ms, 0); }
    void pumpEvents() override {}
    void sleepMs(std::int64_t ms) override { waitMs(ms); }

private:
    mutable std::atomic<std::int64_t> now_{0};
};

// A power meter, a test set and a generator, at a thousandth of their durations, stored nowhere.
struct FuzzBench {
    FuzzBench()
        : bench(sim::buildBench(
              platform::IniFile::parse(
                  "[Bench]\nSeed = 3\nTimeScale = 0.001\n"
                  "[GPIB0::13::INSTR]\nType = PowerMeter\nIdentity = Vantor Instruments,VP4418,MY41001234,A1.05.00\n"
                  "[GPIB0::14::INSTR]\nType = T530\nIdentity = Vantor Instruments,T5300A,US44010123,A.10.60\n"
                  "Options = 002 RF Source 2,003 Omniloop\nTestApplication = K3101A, A.10.60, GSM Mobile Test\n"
                  "[GPIB0::19::INSTR]\nType = SignalGenerator\nIdentity = Vantor Instruments,VG4433,US38440567,B.03.10\n",
                  "fuzz bench"),
              clock))
    {
    }
    SteppingClock clock;
    std::unique_ptr<sim::SimBench> bench;
};

// The peer's end of a connection: sends `input` whole, then closes its sending side, and reads
// everything the other end sends until that end closes.
void SendAllThenReadToEnd(int fd, std::string_view input)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    bool sending = true;
    if (input.empty())
        sending = ::shutdown(fd, SHUT_WR) != 0;
    for (;;) {
        pollfd p{fd, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
        if (::poll(&p, 1, -1) < 0 && errno != EINTR)
            return;
        if (sending && (p.revents & POLLOUT) != 0) {
            const ssize_t sent = ::send(fd, input.data(), input.size(), MSG_NOSIGNAL);
            if (sent > 0)
                input.remove_prefix(static_cast<std::size_t>(sent));
            if (sent < 0 && errno != EAGAIN && errno != EINTR)
                return;
            if (input.empty()) {
                ::shutdown(fd, SHUT_WR);
                sending = false;
            }
        }
        if ((p.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            char scratch[65536];
            const ssize_t got = ::recv(fd, scratch, sizeof scratch, 0);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
                return;
        }
    }
}

int ConnectToLoopback(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The one connection a peer takes, or -1 when the client never came.
int AcceptOne(const testing_support::LoopbackServer& server)
{
    pollfd p[2] = {{server.listener(), POLLIN, 0}, {server.stopFd(), POLLIN, 0}};
    if (::poll(p, 2, -1) <= 0 || p[1].revents != 0 || (p[0].revents & POLLIN) == 0)
        return -1;
    return ::accept4(server.listener(), nullptr, nullptr, SOCK_CLOEXEC);
}

std::uint16_t PortOf(const testing_support::LoopbackServer& server)
{
    const std::string resource = server.resource();
    const std::size_t end = resource.rfind("::SOCKET");
    return static_cast<std::uint16_t>(std::stoi(resource.substr(resource.rfind("::", end - 1) + 2)));
}

// The input's parts between NULs.
std::vector<std::string_view> Parts(std::string_view input)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t end = input.find('\0');
        parts.push_back(input.substr(0, end));
        if (end == std::string_view::npos)
            return parts;
        input.remove_prefix(end + 1);
    }
}

// The input's parts, each after its length in two bytes (most significant first); the last takes
// what is left when fewer bytes remain than its length says.
std::vector<std::string_view> LengthPrefixedParts(std::string_view input)
{
    std::vector<std::string_view> parts;
    while (input.size() >= 2) {
        const std::size_t length = static_cast<unsigned char>(input[0]) * 256u + static_cast<unsigned char>(input[1]);
        input.remove_prefix(2);
        parts.push_back(input.substr(0, length));
        input.remove_prefix(std::min(length, input.size()));
    }
    return parts;
}

// --- What the servers read from a client ---

// A client's stream to the raw SCPI server, as the server gives it to its instrument: a message
// per line feed (a CR before it is the client's line end), each reply read once it is ready, the
// half message at the end forgotten. The first byte picks the instrument.
void scpiStream(std::string_view input)
{
    FuzzBench b;
    const std::vector<std::string> resources = b.bench->presentResources();
    const std::string& resource =
        resources[input.empty() ? 0 : static_cast<unsigned char>(input.front()) % resources.size()];
    if (!input.empty())
        input.remove_prefix(1);
    for (std::size_t end = input.find('\n'); end != std::string_view::npos; end = input.find('\n')) {
        std::string message(input.substr(0, end + 1));
        input.remove_prefix(end + 1);
        if (message.size() >= 2 && message[message.size() - 2] == '\r')
            message.erase(message.size() - 2, 1);
        b.bench->write(resource, message, visa::kDefaultTimeoutMs);
        const std::optional<std::int64_t> ready = b.bench->replyReadyAtMs(resource);
        if (ready && *ready < sim::SimInstrument::kNever) {
            std::string reply;
            b.bench->read(resource, &reply, visa::kDefaultTimeoutMs);
        }
    }
}

// A client's bytes to the emulated Prologix adapter, which serves them until the client closes.
// The adapter is first told to wait a millisecond for a reply rather than its half second, so an
// input's "++read" of nothing costs the fuzzer no time; the input may set it again.
void prologixAdapterInput(std::string_view input)
{
    FuzzBench b;
    sim::PrologixAdapter adapter(*b.bench, 1.0);
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    const std::string sent = "++read_tmo_ms 1\n" + std::string(input);
    std::thread client([&] { SendAllThenReadToEnd(ends[0], sent); });
    adapter.serve(ends[1], {});
    ::close(ends[1]);
    client.join();
    ::close(ends[0]);
}

// A client's bytes on the VXI-11 gateway's core channel: record marks, RPC calls and their
// arguments, served until the client closes.
void vxi11Record(std::string_view input)
{
    FuzzBench b;
    std::uint16_t port = 0;
    const int listener = sim::ListenOn("127.0.0.1", 0, &port);
    int stop[2];
    if (::pipe2(stop, O_CLOEXEC) != 0) {
        ::close(listener);
        return;
    }
    sim::Vxi11Gateway gateway(*b.bench, 1.0);
    // The gateway closes its listener when it stops serving.
    std::thread server([&] { gateway.serve(listener, port, {}, {stop[0]}); });
    const int fd = ConnectToLoopback(port);
    if (fd >= 0) {
        SendAllThenReadToEnd(fd, input);
        ::close(fd);
    }
    ::close(stop[1]);
    server.join();
    ::close(stop[0]);
}

// --- What our backends read from a peer ---

// Reads the client's lines and answers each one `isRequest` takes with the next of `replies`; an
// ESC keeps the byte after it in the line, as an adapter's escapes do. True when the client
// closed the connection with parts left (it may connect again); false when the peer ends it: the
// parts ran out, or the part sent ends no line, so no read waits for a line that never comes.
bool AnswerRequests(int fd, const std::vector<std::string_view>& replies, std::size_t* next,
                    bool (*isRequest)(const std::string& line))
{
    std::string line;
    bool escaped = false;
    for (;;) {
        char chunk[4096];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0)
            return *next < replies.size();
        for (ssize_t i = 0; i < got; ++i) {
            const char c = chunk[i];
            if (escaped || c == 27) {
                escaped = !escaped;
                line += c;
                continue;
            }
            if (c != '\n') {
                line += c;
                continue;
            }
            const bool request = isRequest(line);
            line.clear();
            if (!request)
                continue;
            if (*next == replies.size())
                return false;
            const std::string_view reply = replies[(*next)++];
            if (::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) < 0 || reply.find('\n') == std::string_view::npos)
                return false;
        }
    }
}

// Starts the peer's thread: it takes a connection and serves it with `serve`, and the next one
// as long as `serve` says it has more to send.
void ServeConnections(testing_support::LoopbackServer& peer, std::function<bool(int fd)> serve)
{
    peer.start([&peer, serve = std::move(serve)] {
        for (bool more = true; more;) {
            const int fd = AcceptOne(peer);
            if (fd < 0)
                return;
            more = serve(fd);
            ::close(fd);
        }
    });
}

// What the programs do with a session: open it, ask, poll the status byte, clear, ask again, close.
void AskAsTheProgramsDo(visa::Visa& backend, const std::string& resource)
{
    visa::ViSession rm = 0;
    visa::ViSession vi = 0;
    backend.openDefaultRM(&rm);
    if (!visa::failed(backend.open(rm, resource, 0, 0, &vi))) {
        backend.setAttribute(vi, visa::VI_ATTR_TMO_VALUE, 20);
        std::string reply;
        std::uint16_t statusByte = 0;
        backend.queryLine(vi, "*IDN?", &reply, 512);
        backend.readStb(vi, &statusByte);
        backend.clear(vi);
        backend.queryLine(vi, "syst:err?", &reply, 512);
    }
    backend.close(rm);
    backend.releaseIdleLinks();
}

// `backend` against a peer that answers the requests among the client's lines with the input's
// parts (split at NULs), one connection after another as the backend makes new ones.
void AskAPeerThatAnswersLines(std::string_view input, bool (*isRequest)(const std::string& line), visa::Visa& backend,
                              const std::string& resourceBeforePort, const std::string& resourceAfterPort)
{
    // The peer's thread uses these until the peer is gone.
    const std::vector<std::string_view> replies = Parts(input);
    std::size_t next = 0;
    testing_support::LoopbackServer peer(4);
    ServeConnections(peer, [&](int fd) { return AnswerRequests(fd, replies, &next, isRequest); });
    AskAsTheProgramsDo(backend, resourceBeforePort + std::to_string(PortOf(peer)) + resourceAfterPort);
}

// Our Prologix backend against an adapter that answers its requests ("++ver", "++read",
// "++spoll") with the input.
void prologixReply(std::string_view input)
{
    visa::PrologixVisa prologix;
    AskAPeerThatAnswersLines(
        input,
        [](const std::string& line) {
            return line.rfind("++ver", 0) == 0 || line.rfind("++spoll", 0) == 0 ||
                   (line.rfind("++read", 0) == 0 && line.rfind("++read_tmo_ms", 0) != 0);
        },
        prologix, "PRLGX-TCPIP::127.0.0.1::", "::14::INSTR");
}

// One RPC record off the stream, its fragments joined; false when the stream ends first.
bool ReadRecord(int fd, std::string* record)
{
    record->clear();
    for (;;) {
        std::uint32_t mark = 0;
        if (::recv(fd, &mark, sizeof mark, MSG_WAITALL) != sizeof mark)
            return false;
        mark = ntohl(mark);
        std::string fragment(mark & 0x7FFFFFFFu, '\0');
        if (!fragment.empty() &&
            ::recv(fd, fragment.data(), fragment.size(), MSG_WAITALL) != static_cast<ssize_t>(fragment.size()))
            return false;
        *record += fragment;
        if ((mark & 0x80000000u) != 0)
            return true;
    }
}

// A core channel that answers each call with the input's next part (LengthPrefixedParts). A part
// whose first byte is even holds a procedure's results: the peer sends them as the accepted,
// successful reply to the call, in one record with the call's own transaction id, so the client
// has a whole reply to decode and never waits for another. An odd one is sent as it stands
// (record marks, id, header and all) and the connection closed after it; so is it when the parts
// run out.
void ServeCoreReplies(int fd, const std::vector<std::string_view>& replies)
{
    // After the id: a reply, accepted, with no verifier, carried out.
    static constexpr char kAcceptedReply[20] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::string call;
    for (const std::string_view part : replies) {
        if (!ReadRecord(fd, &call) || call.size() < 4)
            return;
        if (!part.empty() && (static_cast<unsigned char>(part.front()) & 1) != 0) {
            ::send(fd, part.data() + 1, part.size() - 1, MSG_NOSIGNAL);
            return;
        }
        const std::string_view results = part.empty() ? part : part.substr(1);
        const std::uint32_t mark = htonl(0x80000000u | static_cast<std::uint32_t>(4 + sizeof kAcceptedReply + results.size()));
        std::string record(reinterpret_cast<const char*>(&mark), sizeof mark);
        record += call.substr(0, 4);
        record.append(kAcceptedReply, sizeof kAcceptedReply);
        record += results;
        if (::send(fd, record.data(), record.size(), MSG_NOSIGNAL) < 0)
            return;
    }
}

// Our VXI-11 backend against a core channel that answers with the input.
void vxi11Reply(std::string_view input)
{
    testing_support::LoopbackServer peer(1);
    ServeConnections(peer, [input](int fd) {
        ServeCoreReplies(fd, LengthPrefixedParts(input));
        return false;
    });
    visa::Vxi11Visa vxi11;
    const std::string resource = "TCPIP0::127.0.0.1::gpib0,14::INSTR";
    vxi11.usePort(resource, PortOf(peer));
    AskAsTheProgramsDo(vxi11, resource);
}

// Our socket backend against an instrument that answers each query (a line with a "?") with the
// input, over each connection the backend makes (after a clear or a read given up).
void socketReply(std::string_view input)
{
    visa::SocketVisa sockets;
    AskAPeerThatAnswersLines(
        input, [](const std::string& line) { return line.find('?') != std::string::npos; }, sockets,
        "TCPIP0::127.0.0.1::", "::SOCKET");
}

}  // namespace

std::vector<FuzzTarget> NetworkFuzzTargets()
{
    return {
        {"scpi_stream", scpiStream, {}},
        {"prologix_adapter_input", prologixAdapterInput, {}},
        {"vxi11_record", vxi11Record, {}},
        {"prologix_reply", prologixReply, {}},
        {"vxi11_reply", vxi11Reply, {}},
        {"socket_reply", socketReply, {}},
    };
}

}  // namespace fuzzing
