/*
 * Opens one VISA resource, decides from its "*idn?" reply whether it is a T530 and, if so, reads
 * the properties that describe it. The identity is checked before the T530 queries are sent. A
 * rejected instrument has its session closed again, while an accepted one leaves it open in vi_
 * for later commands.
 */
#include "burstwise/vantor.h"

#include "burstwise/visa_session.h"
#include "platform/text.h"

#include <vector>

namespace burstwise {
namespace {

// The text without its first `front` and last `back` characters; "" when it is shorter.
std::string without(const std::string& text, std::size_t front, std::size_t back)
{
    // The length is tested first because the unsigned subtraction would wrap on a shorter text.
    // Example: "abcd" with 1 and 2 gives "b".
    return text.size() >= front + back ? text.substr(front, text.size() - front - back) : std::string();
}

std::string field(const std::string& text, std::size_t index)
{
    const std::vector<std::string> fields = platform::split(text, ',');
    return index < fields.size() ? fields[index] : std::string();
}

}  // namespace

std::string clsVantor::InterfaceKind(visa::ViAttrState type)
{
    switch (type) {
    case 1:
        return "GPIB";
    case 2:
        return "VXI";
    case 3:
        return "GPIB-VXI";
    case 4:
        return "Serial";
    default:
        return {};
    }
}

bool clsVantor::NamesT530(const std::string& identity)
{
    const std::vector<std::string> fields = platform::split(identity, ',');
    // "X,T530A,1" passes; "X,T530,1" does not, as something must follow the four characters.
    return fields.size() >= 2 && fields[1].size() > 4 && fields[1].compare(0, 4, "T530") == 0;
}

bool clsVantor::makeVantor(visa::Visa& visa, platform::Clock& clock, visa::ViSession defrm, std::string vantorText)
{
    // Cuts the resource name at its first NUL, which would otherwise go to open as part of the
    // name.
    if (const std::size_t nul = vantorText.find('\0'); nul != std::string::npos)
        vantorText.resize(nul);
    if (visa.open(defrm, vantorText, 0, 0, &vi_) < 0)
        return false;
    visa::ViAttrState address = 0;
    visa::ViAttrState number = 0;
    visa::ViAttrState type = 0;
    visa.getAttribute(vi_, visa::VI_ATTR_GPIB_PRIMARY_ADDR, &address);
    visa.getAttribute(vi_, visa::VI_ATTR_INTF_NUM, &number);
    visa.getAttribute(vi_, visa::VI_ATTR_INTF_TYPE, &type);

    visa.printLine(vi_, "*cls");
    clock.pumpEvents();
    std::string identity;
    // QueryLine returns true for a timeout only; other failures show as an empty identity, so both
    // are tested.
    if (QueryLine(visa, vi_, "*idn?", &identity) || identity.empty()) {
        clock.pumpEvents();
        visa.close(vi_);
        return false;
    }
    if (!NamesT530(identity)) {
        visa.close(vi_);
        return false;
    }
    address_ = static_cast<int>(address);
    // Type 1 with number 0 gives "GPIB0"; an unknown type gives "" instead of a bare number.
    interface_ = InterfaceKind(type).empty() ? std::string() : InterfaceKind(type) + std::to_string(number);
    std::string reply;
    // The return values can be ignored here: QueryLine empties reply first, so a failed query
    // yields an empty property, not the previous answer.
    QueryLine(visa, vi_, "syst:appl:curr:rev?", &reply);
    firmwareVersion_ = without(reply, 1, 1);
    QueryLine(visa, vi_, "syst:curr:ta:mod?", &reply);
    ta_ = without(reply, 1, 2);
    QueryLine(visa, vi_, "*idn?", &reply);
    serialNumber_ = field(reply, 2);
    model_ = platform::trim(field(reply, 1));
    firmware_ = platform::trim(field(reply, 3));
    QueryLine(visa, vi_, "*opt?", &options_);
    // Clears errors these queries may have queued, which a later checked write would otherwise
    // take for its own.
    visa.printLine(vi_, "*cls");
    return true;
}

}  // namespace burstwise
