/*
 * Runs the server as a child process and learns where it listens from what it prints. The
 * constructor spawns it with pipes on its standard streams, then reads lines until "ready" and
 * fills the port map and addresses that the resource functions use later. readLine() serves both
 * this start and the final output in stop(), keeping unread bytes in pending_ between calls.
 * stop() and kill() both end in reap(), which collects the exit status, closes the pipes and sets
 * pid_ to -1, so a second call or the destructor then does nothing.
 */
#include "t530_sim_process.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testing_support {
namespace {

// A server that has not said "ready" by then is broken; the tests stop waiting.
constexpr int kStartLimitMs = 10000;

}  // namespace

std::filesystem::path T530SimProgram() { return LINKWRIGHT_T530_SIM; }

T530SimProcess::T530SimProcess(const std::filesystem::path& bench, const std::vector<std::string>& extra)
{
    // The server stops when its standard input ends: with this process, however it ends.
    std::vector<std::string> args = {T530SimProgram().string(), "--bench", bench.string(), "--port", "0",
                                     "--until-stdin-closes", "yes"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `args`, which must not change or go away before the
    // spawn.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    int inputFds[2];
    // Close-on-exec keeps this process's pipe ends out of the child. If the child inherited the
    // write end of its own input, that input would never end. The copies made by dup2 below lose
    // the flag and stay open in the child.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0 || ::pipe2(inputFds, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe for t530-sim");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inputFds[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    ::close(inputFds[0]);
    // With the child's ends closed here, output_ reaches its end of file once the server has
    // exited. input_ is never written to; holding it open keeps the server running.
    input_ = inputFds[1];
    output_ = pipeFds[0];
    if (spawned != 0) {
        ::close(output_);
        ::close(input_);
        throw std::runtime_error("cannot start " + args[0]);
    }
    std::string printed;
    for (std::string line = readLine(); line != "ready"; line = readLine()) {
        if (line == "<end>") {
            reap(nullptr);
            throw std::runtime_error("t530-sim did not start: " + printed);
        }
        printed += line + "\n";
        std::istringstream fields(line);
        std::string resource, endpoint;
        fields >> resource >> endpoint;
        const std::size_t colon = endpoint.rfind(':');
        if (resource == "prologix" && endpoint.rfind('/', 0) == 0) {
            adapterTerminal_ = endpoint;
        } else if (colon != std::string::npos) {
            address_ = endpoint.substr(0, colon);
            ports_[resource] = std::stoi(endpoint.substr(colon + 1));
        }
    }
}

T530SimProcess::~T530SimProcess()
{
    if (pid_ > 0)
        stop();
}

std::string T530SimProcess::socketResource(const std::string& resource) const
{
    return "TCPIP0::127.0.0.1::" + std::to_string(port(resource)) + "::SOCKET";
}

std::string T530SimProcess::prologixResource(const std::string& resource) const
{
    // Takes what lies between the first and the last "::". In "GPIB0::14::INSTR" they are at 5 and
    // 9, so 9 - 5 - 2 = 2 characters from position 7 give "14".
    const std::string address = resource.substr(resource.find("::") + 2, resource.rfind("::") - resource.find("::") - 2);
    if (!adapterTerminal_.empty())
        return "PRLGX-ASRL::" + adapterTerminal_ + "::" + address + "::INSTR";
    // port() throws std::out_of_range when the server announced no such port.
    return "PRLGX-TCPIP::127.0.0.1::" + std::to_string(port("prologix")) + "::" + address + "::INSTR";
}

std::string T530SimProcess::vxi11Resource(const std::string& resource) const
{
    const std::string address = resource.substr(resource.find("::") + 2, resource.rfind("::") - resource.find("::") - 2);
    return "TCPIP0::127.0.0.1::gpib0," + address + "::INSTR";
}

std::string T530SimProcess::readLine()
{
    // Reads until pending_ holds a whole line; what follows the line feed waits for the next call.
    // The time limit applies to each wait for data. A time-out, the end of the output and a read
    // error all give "<end>", and an unfinished last line is not returned.
    for (;;) {
        const std::size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        pollfd p{output_, POLLIN, 0};
        if (::poll(&p, 1, kStartLimitMs) <= 0)
            return "<end>";
        char chunk[4096];
        const ssize_t got = ::read(output_, chunk, sizeof chunk);
        if (got <= 0)
            return "<end>";
        pending_.append(chunk, static_cast<std::size_t>(got));
    }
}

void T530SimProcess::reap(int* exitCode)
{
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    ::close(output_);
    ::close(input_);
    output_ = -1;
    input_ = -1;
    // A death by signal is reported as shells do it: SIGKILL, number 9, gives 137.
    if (exitCode != nullptr)
        *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<std::string> T530SimProcess::stop(int* exitCode, int signal)
{
    std::vector<std::string> lines;
    if (pid_ <= 0)
        return lines;
    ::kill(pid_, signal);
    // The output is read to its end before reap() closes the pipe. It also has to be drained while
    // the server shuts down, since a full pipe would block its last writes.
    for (std::string line = readLine(); line != "<end>"; line = readLine())
        lines.push_back(line);
    reap(exitCode);
    return lines;
}

std::vector<std::string> T530SimProcess::stopAndTakeRejected()
{
    std::vector<std::string> rejected;
    // The 9 below is the length of "rejected " with its space, so only the command is kept.
    for (const std::string& line : stop()) {
        if (line.rfind("rejected ", 0) == 0)
            rejected.push_back(line.substr(9));
    }
    return rejected;
}

void T530SimProcess::kill()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    reap(nullptr);
}

}  // namespace testing_support
