/*
 * Splits a resource name at its "::" separators and turns it into a typed structure, or into
 * nothing when any part breaks the rules. Each parser gets its fields from fieldsOf() and checks
 * their number before indexing them, then checks the keywords, numbers and host. Only copies of
 * the keywords are lower-cased, so hosts, device names and paths keep the case they were written
 * in.
 */
#include "visa/resource_name.h"

#include "platform/text.h"

#include <regex>
#include <string_view>
#include <vector>

namespace visa {
namespace {

// "TCPIP", "TCPIP0", "GPIB7": the interface name and its optional board number.
std::optional<int> boardOf(const std::string& part, const std::string& interface)
{
    // rfind from position 0 is a "starts with" test. It is case-sensitive, so callers pass both
    // strings in lower case.
    if (part.rfind(interface, 0) != 0)
        return std::nullopt;
    const std::string number = part.substr(interface.size());
    if (number.empty())
        return 0;
    const std::optional<long long> board = platform::parseInteger(number);
    // "gpib7" gives 7, while "gpib1000" and "gpib-1" are refused.
    if (!board || *board < 0 || *board > 999)
        return std::nullopt;
    return static_cast<int>(*board);
}

// Cuts `text` at its first "::" into `field` and the rest; false when there is none.
bool takeField(std::string_view* text, std::string* field)
{
    // When there is no separator, both arguments stay untouched; fieldsOf() relies on this to take
    // what is left as the last field.
    const std::size_t at = text->find("::");
    if (at == std::string_view::npos)
        return false;
    *field = std::string(text->substr(0, at));
    text->remove_prefix(at + 2);
    return true;
}

// The resource's fields between "::"; an IPv6 host in brackets keeps the colons it holds.
std::vector<std::string> fieldsOf(std::string_view text)
{
    std::vector<std::string> fields;
    std::string field;
    if (!takeField(&text, &field))
        return {std::string(text)};
    fields.push_back(field);
    // Only the second field, where the host stands, may be bracketed:
    // "TCPIP0::[fe80::1]::5025::SOCKET" gives four fields, with "[fe80::1]" as one of them.
    if (text.substr(0, 1) == "[") {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos)
            return {};
        fields.emplace_back(text.substr(0, close + 1));
        text.remove_prefix(close + 1);
        // A closing bracket must be followed by a separator. The empty list returned otherwise
        // fails the field count in each parser.
        if (text.substr(0, 2) != "::")
            return {};
        text.remove_prefix(2);
    }
    while (takeField(&text, &field))
        fields.push_back(field);
    // The text after the last separator is added even when empty, so a trailing "::" counts as one
    // more field.
    fields.emplace_back(text);
    return fields;
}

// An IPv6 address without brackets fails here, since ":" is not among the allowed characters. For
// a bracketed host only the brackets and a non-empty content are checked.
bool validHost(const std::string& host)
{
    if (host.empty() || host.size() > 253)
        return false;
    if (host.front() == '[')
        return host.back() == ']' && host.size() > 2;
    for (const char c : host) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '-' || c == '.' || c == '_';
        if (!allowed)
            return false;
    }
    return true;
}

}  // namespace

std::optional<SocketResource> parseSocketResource(const std::string& resource)
{
    const std::vector<std::string> parts = fieldsOf(resource);
    if (parts.size() != 4 || platform::toLower(parts[3]) != "socket")
        return std::nullopt;
    const std::optional<int> board = boardOf(platform::toLower(parts[0]), "tcpip");
    const std::optional<long long> port = platform::parseInteger(parts[2]);
    if (!board || !validHost(parts[1]) || !port || *port < 1 || *port > 65535)
        return std::nullopt;
    std::string host = parts[1];
    // The brackets serve only to separate the fields, so the stored host goes without them.
    if (host.front() == '[')
        host = host.substr(1, host.size() - 2);
    return SocketResource{*board, host, std::to_string(*port)};
}

std::optional<Vxi11Resource> parseVxi11Resource(const std::string& resource)
{
    const std::vector<std::string> parts = fieldsOf(resource);
    // The last field separates this form from a socket's, which can also have four fields and the
    // same "tcpip" interface.
    if ((parts.size() != 3 && parts.size() != 4) || platform::toLower(parts.back()) != "instr")
        return std::nullopt;
    const std::optional<int> board = boardOf(platform::toLower(parts[0]), "tcpip");
    if (!board || !validHost(parts[1]))
        return std::nullopt;
    const std::string device = parts.size() == 4 ? parts[2] : "inst0";
    // A device name of letters, digits and "_", with an address after a comma ("gpib0,14").
    static const std::regex name(R"([A-Za-z_][A-Za-z0-9_]*(,[0-9]{1,3})?)");
    // The whole name has to match: "gpib0,14" passes, while "gpib0,1234" and "5025" do not.
    if (!std::regex_match(device, name))
        return std::nullopt;
    const std::string host = parts[1].front() == '[' ? parts[1].substr(1, parts[1].size() - 2) : parts[1];
    return Vxi11Resource{*board, host, device};
}

std::optional<PrologixResource> parsePrologixResource(const std::string& resource)
{
    const std::vector<std::string> parts = fieldsOf(resource);
    if (parts.size() < 4 || parts.size() > 5 || platform::toLower(parts.back()) != "instr")
        return std::nullopt;
    const std::string interface = platform::toLower(parts[0]);
    // The address is counted from the end because an optional port may precede it: it is field 2
    // of four, or field 3 of five, counting from 0.
    const std::optional<long long> address = platform::parseInteger(parts[parts.size() - 2]);
    if (!address || *address < 0 || *address > 30)
        return std::nullopt;
    PrologixResource r;
    r.address = static_cast<int>(*address);
    if (interface == "prlgx-asrl") {
        // A device path, never a path made of dots that leads elsewhere.
        if (parts.size() != 4 || parts[1].empty() || parts[1].front() != '/' || parts[1].find("..") != std::string::npos)
            return std::nullopt;
        r.serial = true;
        r.device = parts[1];
        return r;
    }
    if (interface != "prlgx-tcpip" || !validHost(parts[1]))
        return std::nullopt;
    // The default is filled in before the adapter's name is formed, so
    // "PRLGX-TCPIP::box::7::INSTR" and "PRLGX-TCPIP::box::1234::9::INSTR" both belong to
    // "tcp:box:1234" and share one connection.
    const std::optional<long long> port = parts.size() == 5 ? platform::parseInteger(parts[2]) : 1234;
    if (!port || *port < 1 || *port > 65535)
        return std::nullopt;
    r.host = parts[1].front() == '[' ? parts[1].substr(1, parts[1].size() - 2) : parts[1];
    r.port = std::to_string(*port);
    return r;
}

std::optional<GpibResource> parseGpibResource(const std::string& resource)
{
    const std::vector<std::string> parts = fieldsOf(resource);
    // "GPIB::14" is enough and gives board 0, address 14. A fourth field, as in
    // "GPIB0::14::2::INSTR", is refused.
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    if (parts.size() == 3 && platform::toLower(parts[2]) != "instr")
        return std::nullopt;
    const std::optional<int> board = boardOf(platform::toLower(parts[0]), "gpib");
    const std::optional<long long> primary = platform::parseInteger(parts[1]);
    if (!board || !primary || *primary < 0 || *primary > 30)
        return std::nullopt;
    return GpibResource{*board, static_cast<int>(*primary)};
}

}  // namespace visa
