#include "platform/settings.h"

#include "platform/ini_file.h"
#include "platform/text.h"

namespace platform {
namespace {

std::filesystem::path inFolder(const std::filesystem::path& folder, const std::string& value)
{
    const std::filesystem::path path(value);
    return path.is_absolute() ? path : folder / path;
}

}  // namespace

AppSettings AppSettings::load(const std::filesystem::path& programFolder, const std::string& fileName)
{
    AppSettings settings;
    const std::filesystem::path path = programFolder / fileName;
    if (!std::filesystem::exists(path))
        return settings;

    const IniFile ini = IniFile::load(path);
    const IniFile::Section* visa = ini.section("VISA");
    if (visa == nullptr)
        return settings;
    if (const IniFile::Entry* backend = findEntry(*visa, "Backend")) {
        if (equalsIgnoreCase(backend->value, "system"))
            settings.visaBackend = VisaBackend::System;
        else if (equalsIgnoreCase(backend->value, "simulated"))
            settings.visaBackend = VisaBackend::Simulated;
        else
            throw IniError(ini.source(), backend->line,
                           "Backend must be \"system\" or \"simulated\", not \"" + backend->value + "\"");
    }
    if (const IniFile::Entry* library = findEntry(*visa, "Library")) {
        // A bare library name is left to the system loader's search path.
        const bool bareName = library->value.find('/') == std::string::npos;
        settings.visaLibrary = bareName ? std::filesystem::path(library->value)
                                        : inFolder(programFolder, library->value);
    }
    if (const IniFile::Entry* bench = findEntry(*visa, "Bench"))
        settings.simulatedBench = inFolder(programFolder, bench->value);
    return settings;
}

}  // namespace platform
