#pragma once

#include "sim/sim_bench.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// The whole bench behind one emulated Prologix GPIB-ETHERNET / GPIB-USB adapter, for a client that
// has no VISA library. It keeps the adapter's own behaviour where a client can go wrong:
// - in "++auto 0" an instrument's reply is only sent on "++read" (in "++auto 1", the power-on
//   default, after every message);
// - "++read" waits at most "++read_tmo_ms" for the reply (500 ms at power-on, 1 to 3000) and then
//   sends nothing;
// - data bytes escaped with ESC reach the instrument; an unescaped line feed or carriage return
//   ends the adapter's line, and only escaped ones are data;
// - a message to an address where no instrument listens is lost, and a serial poll ("++spoll")
//   of it is not answered.
class PrologixAdapter {
public:
    PrologixAdapter(SimBench& bench, double speed) : bench_(bench), speed_(speed) {}

    // Serves one client on `fd` (a socket or a pseudo-terminal's master) until it closes the
    // stream, sends a line longer than 1 MiB or leaves what the adapter sends untaken for 10 s
    // (true), or one of `stopFds` becomes readable (false). The adapter's settings stay for
    // the next client, as a real adapter keeps them until it is reset.
    bool serve(int fd, const std::vector<int>& stopFds);

    static constexpr const char* kVersion = "Prologix GPIB-ETHERNET version 1.6.6.0 (t530-sim)";

private:
    // Carries out one line the client sent, its escapes removed; `command` when it began with an
    // unescaped "++". False when the client's stream closed while the adapter wrote to it.
    bool carryOut(int fd, const std::string& line, bool command, const std::vector<int>& stopFds);
    bool readReply(int fd, const std::vector<int>& stopFds);
    bool send(int fd, const std::string& text);
    std::string resource() const;

    SimBench& bench_;
    double speed_;
    int address_ = 0;
    bool autoRead_ = true;
    int readTimeoutMs_ = 500;
    bool stopped_ = false;
    const std::vector<int>* stopFds_ = nullptr;  // those of the client being served
};

// A pseudo-terminal standing for an adapter's USB serial port: its master, its slave's path in
// `path`; -1 when none could be made.
int OpenAdapterTerminal(std::string* path);

}  // namespace sim
