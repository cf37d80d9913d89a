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

// "GPIB0::14::INSTR" (board and "::INSTR" may be left out): the names an alias may take.
struct GpibResource {
    int board = 0;
    int primary = 0;
};
std::optional<GpibResource> parseGpibResource(const std::string& resource);

}  // namespace visa
