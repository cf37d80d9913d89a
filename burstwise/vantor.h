#pragma once

#include "platform/clock.h"
#include "visa/visa.h"

#include <string>

namespace burstwise {

// One T530 found on the bus, with the session to it that every later command goes through.
class clsVantor {
public:
    // True when the resource is a T530: it then fills the properties and keeps the session open.
    // Any other instrument, or one that does not answer "*idn?", is closed and passed over.
    bool makeVantor(visa::Visa& visa, platform::Clock& clock, visa::ViSession defrm, std::string vantorText);

    const std::string& VantorInterface() const { return interface_; }
    int VantorAddr() const { return address_; }
    const std::string& VantorFirmwareVersion() const { return firmwareVersion_; }
    visa::ViSession VantorVI() const { return vi_; }
    const std::string& VantorSerialNumber() const { return serialNumber_; }
    const std::string& VantorTA() const { return ta_; }
    // The test set itself as the bus check read it, for the run's record and certificate: its
    // model and firmware from "*idn?", its options from "*opt?".
    const std::string& TestSetModel() const { return model_; }
    const std::string& TestSetFirmware() const { return firmware_; }
    const std::string& TestSetOptions() const { return options_; }

    // The interface kind text of a VISA interface type ("GPIB" for 1); "" for an unknown one.
    static std::string InterfaceKind(visa::ViAttrState type);
    // Whether an "*idn?" reply names a T530: its model field is longer than 4 characters and
    // begins with "T530".
    static bool NamesT530(const std::string& identity);

private:
    std::string interface_;
    int address_ = 0;
    std::string firmwareVersion_;
    visa::ViSession vi_ = 0;
    std::string serialNumber_;
    std::string ta_;
    std::string model_;
    std::string firmware_;
    std::string options_;
};

}  // namespace burstwise
