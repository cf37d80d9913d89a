// t530-sim: serves the instruments of a simulated bench over raw SCPI sockets, or behind one
// emulated Prologix GPIB adapter, so that any VISA client (a socket resource, a LAN gateway alias,
// a Prologix resource, PyVISA) can drive the bench as it would drive real instruments.

#include "platform/ini_file.h"
#include "sim/bench_file.h"
#include "sim/server/bench_server.h"
#include "sim/server/prologix_adapter.h"
#include "sim/server/vxi11_gateway.h"
#include "sim/server/real_time_clock.h"
#include "sim/server/state_folder.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: t530-sim --bench FILE [--port N | --prologix N | --prologix-pty yes | --vxi11 N]\n"
    "                [--listen ADDRESS]\n"
    "                [--transcript FILE] [--speed X]\n"
    "  --bench FILE       the simulated bench description (as named by Bench in Linkwright.ini)\n"
    "  --port N           the first instrument's port, the others follow in bus order (default 5025;\n"
    "                     0 gives each a free port)\n"
    "  --prologix N       instead, the whole bench behind one Prologix GPIB-ETHERNET adapter on TCP\n"
    "                     port N (the adapter's own is 1234; 0 gives a free port)\n"
    "  --prologix-pty yes instead, the whole bench behind one Prologix GPIB-USB adapter on a new\n"
    "                     pseudo-terminal (115200 8N1, as its USB serial port)\n"
    "  --vxi11 N          instead, the whole bench behind one VXI-11 LAN/GPIB gateway whose core\n"
    "                     channel listens on TCP port N (0 gives a free port; no portmapper is told):\n"
    "                     TCPIP0::<address>::gpib0,<n>::INSTR reaches the instrument at address n\n"
    "  --portmapper yes   with --vxi11, also answer portmapper queries on port 111 (as root) for\n"
    "                     clients that find the core channel only that way, over TCP and UDP\n"
    "                     (--portmapper N: on port N instead)\n"
    "  --listen ADDRESS   the numeric address to listen on (default 127.0.0.1, the loopback only)\n"
    "  --transcript FILE  every bus event of the bench, one line each, as it happens\n"
    "  --speed X          the bench's clock runs X times as fast as real time (default 1)\n"
    "  --until-stdin-closes yes\n"
    "                     also stop when standard input ends, so a server started by another\n"
    "                     program never outlives it\n"
    "It prints one line per instrument, \"<resource> <address>:<port> <identity>\" (behind an adapter:\n"
    "one line, \"prologix <address>:<port>\" or \"prologix <terminal>\"; behind a gateway,\n"
    "\"vxi11 <address>:<port>\"), then \"ready\",\n"
    "and serves until it gets SIGINT or SIGTERM; then it prints \"rejected <resource>: <command>\"\n"
    "for every command the bench could not take, and \"stopped\".\n";

// Global because a signal handler gets no argument to find it by. onStopSignal writes to the
// second end, and main hands the first to the serving loops among their stop descriptors. The
// loops here only poll it and do not read the byte, so a stop stays visible to the next poll.
int stopPipe[2] = {-1, -1};

// A handler may interrupt the program at nearly any point, so it does only what is
// async-signal-safe: one write, with no printing, allocation or locking. The stop itself happens
// in the loop that polls the pipe.
extern "C" void onStopSignal(int)
{
    const char byte = 's';
    // Nothing to do if the pipe is full: a stop is already on its way.
    [[maybe_unused]] const ssize_t ignored = ::write(stopPipe[1], &byte, 1);
}

// The command line as parse leaves it. The gateway ports are optional so that a given 0, which
// asks for a free port, differs from a flag that was not given.
struct Arguments {
    std::string bench;
    std::string transcript;
    bool untilStdinCloses = false;
    sim::ServerOptions server;
    std::optional<std::uint16_t> prologixPort;
    bool prologixTerminal = false;
    std::optional<std::uint16_t> vxi11Port;
    bool portmapper = false;
    std::uint16_t portmapperPort = 111;
};

// Takes a whole decimal number from 0 to 65535 or gives nothing: "5025" passes, "5025x" stops at
// the x, and "65536" is out of range. Empty text is tested apart, since strtol would leave end on
// the terminator and return 0, which means a free port.
std::optional<std::uint16_t> portNumber(const std::string& value)
{
    char* end = nullptr;
    const long port = std::strtol(value.c_str(), &end, 10);
    if (*end != '\0' || value.empty() || port < 0 || port > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

// Reads strict pairs of flag and value, so a lone word at the end or an unknown flag refuses the
// whole line. A repeated flag keeps its last value. On false, args may be partly filled, and main
// does not use it.
bool parse(int argc, char** argv, Arguments* args)
{
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (i + 1 >= argc)
            return false;
        const std::string value = argv[++i];
        if (flag == "--bench") {
            args->bench = value;
        } else if (flag == "--transcript") {
            args->transcript = value;
        } else if (flag == "--listen") {
            args->server.listenAddress = value;
        } else if (flag == "--until-stdin-closes") {
            if (value != "yes" && value != "no")
                return false;
            args->untilStdinCloses = value == "yes";
        } else if (flag == "--speed") {
            char* end = nullptr;
            args->server.speed = std::strtod(value.c_str(), &end);
            // Written as !(speed > 0) so that NaN, for which the comparison is false, is refused
            // along with zero and negatives; the upper bound also shuts out infinity. The gateway
            // divides by the speed, so it must stay above zero.
            if (*end != '\0' || value.empty() || !(args->server.speed > 0) || args->server.speed > 1e6)
                return false;
        } else if (flag == "--port") {
            const std::optional<std::uint16_t> port = portNumber(value);
            if (!port)
                return false;
            args->server.firstPort = *port;
        } else if (flag == "--prologix") {
            args->prologixPort = portNumber(value);
            if (!args->prologixPort)
                return false;
        } else if (flag == "--vxi11") {
            args->vxi11Port = portNumber(value);
            if (!args->vxi11Port)
                return false;
        } else if (flag == "--portmapper") {
            const std::optional<std::uint16_t> port = value == "yes" ? std::optional<std::uint16_t>(111) : portNumber(value);
            if (!port)
                return false;
            args->portmapper = true;
            args->portmapperPort = *port;
        } else if (flag == "--prologix-pty") {
            if (value != "yes")
                return false;
            args->prologixTerminal = true;
        } else {
            return false;
        }
    }
    // Presence is counted, not the port number: --prologix 1234 with --vxi11 0 counts 2 and is
    // refused. A portmapper needs a VXI-11 channel to point at, so it is refused without one.
    const int gateways = (args->prologixPort ? 1 : 0) + (args->prologixTerminal ? 1 : 0) + (args->vxi11Port ? 1 : 0);
    return !args->bench.empty() && gateways <= 1 && (!args->portmapper || args->vxi11Port);
}

void installStopSignals()
{
    // The pipe comes before the handlers, which would otherwise write to descriptor -1. As it is
    // non-blocking, a full pipe cannot hang the handler.
    if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error(std::string("cannot make the stop pipe: ") + std::strerror(errno));
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    // Writing to a client that has hung up then fails with EPIPE instead of ending the whole
    // process.
    std::signal(SIGPIPE, SIG_IGN);
}

// One client at a time, as the adapter takes them; the others wait to be accepted.
void serveAdapterOnTcp(sim::PrologixAdapter& adapter, int listener, const std::vector<int>& stopFds)
{
    for (;;) {
        std::vector<pollfd> watched{{listener, POLLIN, 0}};
        for (const int fd : stopFds)
            watched.push_back({fd, POLLIN, 0});
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Stop descriptors are looked at before the listener, so a stop wins over a client
        // arriving at the same moment. Any event counts, as a closed standard input may show up as
        // POLLHUP without POLLIN.
        for (std::size_t i = 1; i < watched.size(); ++i)
            if (watched[i].revents != 0)
                return;
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0)
            continue;
        const int on = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // True means this client left and the next may be accepted, false that a stop was asked
        // for; the client's descriptor is closed either way.
        const bool closed = adapter.serve(client, stopFds);
        ::close(client);
        if (!closed)
            return;
    }
}

// A terminal's client may come and go: between clients its master reads nothing.
void serveAdapterOnTerminal(sim::PrologixAdapter& adapter, int master, const std::vector<int>& stopFds)
{
    for (;;) {
        if (!adapter.serve(master, stopFds))
            return;
        std::vector<pollfd> watched;
        for (const int fd : stopFds)
            watched.push_back({fd, POLLIN, 0});
        // Waits up to 50 ms on the stop descriptors before trying the master again, which keeps
        // the loop from spinning while no client has the terminal open. A poll cut short by a
        // signal gives -1 and goes round again.
        if (::poll(watched.data(), watched.size(), 50) > 0)
            return;
    }
}

// Serves the bench behind one adapter; prints where it is, then "ready".
void serveAdapter(sim::SimBench& bench, const Arguments& args, const std::vector<int>& stopFds)
{
    sim::PrologixAdapter adapter(bench, args.server.speed);
    if (args.prologixTerminal) {
        std::string path;
        const int master = sim::OpenAdapterTerminal(&path);
        if (master < 0)
            throw std::runtime_error(std::string("cannot make a pseudo-terminal: ") + std::strerror(errno));
        std::printf("prologix %s\nready\n", path.c_str());
        // Output to a pipe is normally buffered in full, so without the flush a program waiting
        // for "ready" might not see it while the server runs.
        std::fflush(stdout);
        serveAdapterOnTerminal(adapter, master, stopFds);
        ::close(master);
        return;
    }
    std::uint16_t port = 0;
    const int listener = sim::ListenOn(args.server.listenAddress, *args.prologixPort, &port);
    std::printf("prologix %s:%u\nready\n", args.server.listenAddress.c_str(), port);
    std::fflush(stdout);
    serveAdapterOnTcp(adapter, listener, stopFds);
    ::close(listener);
}

}  // namespace

// Sets up, serves until a stop, then reports. The exit status is 0 after the help text or an
// orderly stop, 2 for a command line that parse refuses and 1 for a caught exception.
int main(int argc, char** argv)
{
    // Asked for, the usage is the answer (on standard output, as the manual page is made from it).
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    Arguments args;
    if (!parse(argc, argv, &args)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        // Comes first so that a signal during loading stays in the pipe and is found once serving
        // starts, and so that stopPipe holds real descriptors when stopFds copies one.
        installStopSignals();
        sim::RealTimeClock clock(args.server.speed);
        // The link names the running program's own file, so the folders do not depend on the
        // working directory or on how the program was called.
        const platform::ProgramFolders folders =
            platform::LocateFolders(std::filesystem::read_symlink("/proc/self/exe").parent_path());
        std::unique_ptr<sim::SimBench> bench =
            sim::loadBench(args.bench, clock, sim::BenchStateFolder(args.bench, folders));
        // The file keeps the whole transcript; memory keeps only the latest events.
        bench->transcript().setLimit(1000);
        std::FILE* transcript = nullptr;
        if (!args.transcript.empty()) {
            transcript = std::fopen(args.transcript.c_str(), "w");
            if (transcript == nullptr)
                throw std::runtime_error("cannot write the transcript " + args.transcript + ": " + std::strerror(errno));
            // Each event is flushed on its own, so the file can be followed live and keeps what
            // was written if the process is killed.
            bench->transcript().onEvent = [transcript](const sim::BusEvent& event) {
                std::fprintf(transcript, "%s\n", sim::formatEvent(event).c_str());
                std::fflush(transcript);
            };
        }
        std::vector<int> stopFds = {stopPipe[0]};
        if (args.untilStdinCloses)
            stopFds.push_back(STDIN_FILENO);
        if (args.vxi11Port) {
            std::uint16_t port = 0;
            const int listener = sim::ListenOn(args.server.listenAddress, *args.vxi11Port, &port);
            sim::Vxi11Gateway::PortmapperSockets mapper;
            if (args.portmapper) {
                // The TCP socket goes first: if port 0 was asked for, it settles mapper.port, and
                // the UDP socket then binds the same number.
                mapper.stream = sim::ListenOn(args.server.listenAddress, args.portmapperPort, &mapper.port);
                mapper.datagram = sim::BindDatagramSocket(args.server.listenAddress, mapper.port);
            }
            std::printf("vxi11 %s:%u\n", args.server.listenAddress.c_str(), port);
            if (args.portmapper)
                std::printf("portmapper %s:%u\n", args.server.listenAddress.c_str(), mapper.port);
            std::printf("ready\n");
            std::fflush(stdout);
            sim::Vxi11Gateway gateway(*bench, args.server.speed);
            // The gateway's server takes over the listener and the portmapper sockets and closes
            // them, so they are not closed here.
            gateway.serve(listener, port, mapper, stopFds);
        } else if (args.prologixPort || args.prologixTerminal) {
            serveAdapter(*bench, args, stopFds);
        } else {
            sim::BenchServer server(*bench, args.server);
            for (const sim::BenchServer::Endpoint& e : server.endpoints())
                std::printf("%s %s:%u %s\n", e.resource.c_str(), args.server.listenAddress.c_str(), e.port,
                            e.identity.c_str());
            std::printf("ready\n");
            std::fflush(stdout);
            server.serve(stopFds);
        }
        // The hook holds the FILE pointer, so it has to go before fclose; an event after that
        // would write to a closed file.
        bench->transcript().onEvent = nullptr;
        if (transcript != nullptr)
            std::fclose(transcript);
        // What the bench could not parse, for whoever drove it to check.
        for (const std::string& rejected : bench->rejectedCommands())
            std::printf("rejected %s\n", rejected.c_str());
        std::printf("stopped\n");
        return 0;
    } catch (const platform::IniError& error) {
        std::fprintf(stderr, "t530-sim: %s\n", error.what());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "t530-sim: %s\n", error.what());
    }
    return 1;
}
