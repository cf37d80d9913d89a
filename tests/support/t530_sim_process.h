#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_support {

// The t530-sim server as a child process on free loopback ports, for the tests that drive the
// bench over sockets. Stopped (SIGTERM) when it goes out of scope.
class T530SimProcess {
public:
    // Starts `t530-sim --bench <bench> --port 0 [extra...]` and waits for its "ready" line.
    // Throws std::runtime_error with what the server printed when it does not come up.
    explicit T530SimProcess(const std::filesystem::path& bench, const std::vector<std::string>& extra = {});
    ~T530SimProcess();
    T530SimProcess(const T530SimProcess&) = delete;
    T530SimProcess& operator=(const T530SimProcess&) = delete;

    // The port serving a GPIB resource of the bench.
    int port(const std::string& resource) const { return ports_.at(resource); }
    // "TCPIP0::127.0.0.1::<port>::SOCKET" for a GPIB resource of the bench.
    std::string socketResource(const std::string& resource) const;
    // Started with "--prologix 0" or "--prologix-pty yes": the Prologix resource of a GPIB
    // resource of the bench behind the one adapter ("PRLGX-TCPIP::127.0.0.1::<port>::14::INSTR",
    // "PRLGX-ASRL::/dev/pts/<n>::14::INSTR").
    std::string prologixResource(const std::string& resource) const;
    // Started with "--vxi11 0": "TCPIP0::127.0.0.1::gpib0,14::INSTR" for a GPIB resource of the
    // bench behind the gateway, whose core channel is at port("vxi11").
    std::string vxi11Resource(const std::string& resource) const;
    // The address the server said it listens on.
    const std::string& listenAddress() const { return address_; }

    // The signal (SIGTERM unless said), then the rest of what it printed; the exit code in `exitCode`.
    std::vector<std::string> stop(int* exitCode = nullptr, int signal = 15);
    // The commands the bench rejected, as the server reports them when it stops.
    std::vector<std::string> stopAndTakeRejected();
    // SIGKILL: the server dies as a crashed or unplugged one would.
    void kill();

    pid_t pid() const { return pid_; }

private:
    std::string readLine();
    void reap(int* exitCode);

    pid_t pid_ = -1;
    int output_ = -1;
    int input_ = -1;
    std::string pending_;
    std::map<std::string, int> ports_;
    std::string address_;
    std::string adapterTerminal_;  // behind an adapter on a pseudo-terminal: its path
};

// The server program the build made.
std::filesystem::path T530SimProgram();

}  // namespace testing_support
