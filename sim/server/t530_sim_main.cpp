// t530-sim: serves the instruments of a simulated bench over raw SCPI sockets, so that any VISA
// client (a socket resource, a LAN gateway alias, PyVISA) can drive the bench as it would drive
// real instruments.

#include "platform/ini_file.h"
#include "sim/bench_file.h"
#include "sim/server/bench_server.h"
#include "sim/server/real_time_clock.h"
#include "sim/server/state_folder.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: t530-sim --bench FILE [--port N] [--listen ADDRESS] [--transcript FILE] [--speed X]\n"
    "  --bench FILE       the simulated bench description (as named by Bench in Linkwright.ini)\n"
    "  --port N           the first instrument's port, the others follow in bus order (default 5025;\n"
    "                     0 gives each a free port)\n"
    "  --listen ADDRESS   the numeric address to listen on (default 127.0.0.1, the loopback only)\n"
    "  --transcript FILE  every bus event of the bench, one line each, as it happens\n"
    "  --speed X          the bench's clock runs X times as fast as real time (default 1)\n"
    "  --until-stdin-closes yes\n"
    "                     also stop when standard input ends, so a server started by another\n"
    "                     program never outlives it\n"
    "It prints one line per instrument, \"<resource> <address>:<port> <identity>\", then \"ready\",\n"
    "and serves until it gets SIGINT or SIGTERM; then it prints \"rejected <resource>: <command>\"\n"
    "for every command the bench could not take, and \"stopped\".\n";

int stopPipe[2] = {-1, -1};

extern "C" void onStopSignal(int)
{
    const char byte = 's';
    // Nothing to do if the pipe is full: a stop is already on its way.
    [[maybe_unused]] const ssize_t ignored = ::write(stopPipe[1], &byte, 1);
}

struct Arguments {
    std::string bench;
    std::string transcript;
    bool untilStdinCloses = false;
    sim::ServerOptions server;
};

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
            if (*end != '\0' || value.empty() || !(args->server.speed > 0) || args->server.speed > 1e6)
                return false;
        } else if (flag == "--port") {
            char* end = nullptr;
            const long port = std::strtol(value.c_str(), &end, 10);
            if (*end != '\0' || value.empty() || port < 0 || port > 65535)
                return false;
            args->server.firstPort = static_cast<std::uint16_t>(port);
        } else {
            return false;
        }
    }
    return !args->bench.empty();
}

void installStopSignals()
{
    if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error(std::string("cannot make the stop pipe: ") + std::strerror(errno));
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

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
        installStopSignals();
        sim::RealTimeClock clock(args.server.speed);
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
            bench->transcript().onEvent = [transcript](const sim::BusEvent& event) {
                std::fprintf(transcript, "%s\n", sim::formatEvent(event).c_str());
                std::fflush(transcript);
            };
        }
        sim::BenchServer server(*bench, args.server);
        for (const sim::BenchServer::Endpoint& e : server.endpoints())
            std::printf("%s %s:%u %s\n", e.resource.c_str(), args.server.listenAddress.c_str(), e.port,
                        e.identity.c_str());
        std::printf("ready\n");
        std::fflush(stdout);
        std::vector<int> stopFds = {stopPipe[0]};
        if (args.untilStdinCloses)
            stopFds.push_back(STDIN_FILENO);
        server.serve(stopFds);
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
