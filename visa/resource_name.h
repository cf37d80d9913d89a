#pragma once

#include <optional>
#include <string>

// The resource names the backends take apart, read by one set of rules.
namespace visa {

// "TCPIP0::host::port::SOCKET": a raw SCPI socket (the board number may be left out, case is
// ignored). The host is a name or an address as written, an IPv6 address in brackets.
struct SocketResource {
    int board = 0;
    std::string host;
    std::string port;  // decimal, 1 to 65535, kept as text for the resolver
};
std::optional<SocketResource> parseSocketResource(const std::string& resource);

// A GPIB instrument behind a Prologix adapter, the adapter reached over the LAN,
// "PRLGX-TCPIP::host[::port]::address::INSTR" (port 1234 when left out), or on a serial line,
// "PRLGX-ASRL::/dev/ttyUSB0::address::INSTR" (case is ignored but in the device's path).
struct PrologixResource {
    bool serial = false;
    std::string host;    // over the LAN; an IPv6 address without its brackets
    std::string port;    // decimal, 1 to 65535
    std::string device;  // on a serial line: an absolute path
    int address = 0;     // the instrument's primary GPIB address, 0 to 30

    // The adapter, the same for every instrument behind it: "tcp:host:port" or "serial:/dev/...".
    std::string adapter() const { return serial ? "serial:" + device : "tcp:" + host + ":" + port; }
};
std::optional<PrologixResource> parsePrologixResource(const std::string& resource);

// "TCPIP0::host[::device]::INSTR": a VXI-11 device, "inst0" when the device is left out,
// "gpib0,14" behind a gateway (board, case and the "::INSTR" as for sockets).
struct Vxi11Resource {
    int board = 0;
    std::string host;
    std::string device;
};
std::optional<Vxi11Resource> parseVxi11Resource(const std::string& resource);

// "GPIB0::14::INSTR" (board and "::INSTR" may be left out): the names an alias may take.
struct GpibResource {
    int board = 0;
    int primary = 0;
};
std::optional<GpibResource> parseGpibResource(const std::string& resource);

}  // namespace visa
