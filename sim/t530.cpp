#include "sim/t530.h"

#include "platform/text.h"

#include <stdexcept>

namespace sim {
namespace {

// "/ide0/TAS/K3103B/A_07_20/RELEASE.CFG" names model K3103B at revision A.07.20.
bool namesApplication(const std::string& path, const InstalledTestApplication& application)
{
    const std::vector<std::string> parts = platform::split(path, '/');
    if (parts.size() != 6 || !parts[0].empty() || parts[1] != "ide0" || parts[2] != "TAS" ||
        parts[5] != "RELEASE.CFG")
        return false;
    std::string folder = application.revision;
    for (char& c : folder) {
        if (c == '.')
            c = '_';
    }
    return parts[3] == application.model && parts[4] == folder;
}

}  // namespace

T530::T530(const platform::Clock& clock, T530Config config)
    : SimInstrument(clock, config.identity), config_(std::move(config))
{
    if (config_.testApplications.empty())
        throw std::invalid_argument("a T530 needs at least one installed test application");
    for (std::size_t i = 0; i < config_.testApplications.size(); ++i) {
        if (config_.testApplications[i].model == config_.activeTestApplication)
            active_ = i;
    }
    selected_ = active_;
}

bool T530::onBus() const
{
    finishReboot();
    return bootDoneAtMs_ < 0;
}

void T530::finishReboot() const
{
    if (bootDoneAtMs_ >= 0 && nowMs() >= bootDoneAtMs_)
        bootDoneAtMs_ = -1;
}

const InstalledTestApplication& T530::activeTestApplication() const
{
    return config_.testApplications[active_];
}

bool T530::dispatch(const Command& command)
{
    using Entry = CommandEntry<T530>;
    static constexpr Entry table[] = {
        {"*opt?", &T530::options},
        {"pl13:latc:rfint:eeprom:part_number?", &T530::partNumber},
        {"pl13:latc:rfint:eeprom:serial_num?", &T530::serialNumber},
        {"pl13:latc:rfint:eeprom:fwv:hwi?", &T530::hardwareIndex},
        {"pl13:vers:mod:data?", &T530::moduleData},
        {"pl13:vers:calf:coun?", &T530::calFileCount},
        {"pl13:vers:calf:name?", &T530::calFileName},
        {"syst:curr:ta:mod?", &T530::currentTestApplication},
        {"syst:appl:curr:rev?", &T530::currentRevision},
        {"syst:appl:cat:rev?", &T530::catalogueRevision},
        {"pl13:stat:misc:stat:sel:ta?", &T530::selectTestApplication},
        {"pl13:inst:reboot", &T530::reboot},
    };
    return dispatchFrom<T530>(table, command);
}

void T530::options(const Command&)
{
    reply(config_.options);
}

void T530::partNumber(const Command&)
{
    reply(config_.rfInterfacePart);
}

void T530::serialNumber(const Command&)
{
    reply(config_.rfInterfaceSerial);
}

void T530::hardwareIndex(const Command&)
{
    reply(std::to_string(config_.hardwareIndex));
}

void T530::moduleData(const Command& command)
{
    // Module 12 is the RF interface: number, name, part, serial, hardware index, firmware level.
    if (command.arguments != "12") {
        pushError(-222, "Data out of range");
        reply("");
        return;
    }
    reply("12,\"RF Interface\"," + config_.rfInterfacePart + "," + config_.rfInterfaceSerial + "," +
          std::to_string(config_.hardwareIndex) + "," + std::to_string(config_.firmwareLevel));
}

void T530::calFileCount(const Command&)
{
    reply(std::to_string(config_.calibrationFiles.size()));
}

void T530::calFileName(const Command& command)
{
    const std::optional<long long> index = platform::parseInteger(command.arguments);
    if (!index || *index < 0 || *index >= static_cast<long long>(config_.calibrationFiles.size())) {
        pushError(-222, "Data out of range");
        reply("\"\"");
        return;
    }
    reply("\"" + config_.calibrationFiles[static_cast<std::size_t>(*index)] + "\"");
}

void T530::currentTestApplication(const Command&)
{
    reply("\"" + activeTestApplication().model + "\"");
}

void T530::currentRevision(const Command&)
{
    reply("\"" + activeTestApplication().revision + "\"");
}

void T530::catalogueRevision(const Command& command)
{
    const std::string name = unquote(command.arguments);
    std::string revisions;
    for (const InstalledTestApplication& application : config_.testApplications) {
        if (application.name == name)
            revisions += (revisions.empty() ? "" : ",") + application.revision;
    }
    reply("\"" + revisions + "\"");
}

void T530::selectTestApplication(const Command& command)
{
    const std::string path = unquote(command.arguments);
    for (std::size_t i = 0; i < config_.testApplications.size(); ++i) {
        if (namesApplication(path, config_.testApplications[i])) {
            selected_ = i;
            reply("0");
            return;
        }
    }
    reply("1");
}

void T530::reboot(const Command&)
{
    ++reboots_;
    active_ = selected_;
    bootDoneAtMs_ = nowMs() + config_.rebootMs;
    deviceClear();
}

}  // namespace sim
