/*
 * Reads the program's settings file into AppSettings, starting from defaults and overwriting only
 * what the file names. Each section has its own reader or block in load(), and an absent section
 * leaves its defaults in place. Values checked here that do not fit throw IniError with the file
 * and line, so load() then returns no settings at all. Relative paths are taken from the program
 * folder, not from the current directory.
 */
#include "platform/settings.h"

#include "platform/ini_file.h"
#include "platform/password_hash.h"
#include "platform/text.h"

namespace platform {
namespace {

// With the folder /opt/x, "tools/run" becomes /opt/x/tools/run, while "/usr/bin/run" stays as it
// is.
std::filesystem::path inFolder(const std::filesystem::path& folder, const std::string& value)
{
    const std::filesystem::path path(value);
    return path.is_absolute() ? path : folder / path;
}

// Accepts the two words in any case and refuses everything else, so a mistyped switch stops the
// load instead of silently counting as "no".
bool yesOrNo(const IniFile& ini, const IniFile::Entry& entry)
{
    if (equalsIgnoreCase(entry.value, "yes"))
        return true;
    if (equalsIgnoreCase(entry.value, "no"))
        return false;
    throw IniError(ini.source(), entry.line, entry.key + " must be \"yes\" or \"no\", not \"" + entry.value + "\"");
}

// Changes only the fields whose keys are present, so load() must set its defaults before calling
// this. When a key is repeated, findEntry() gives the last value.
void readCompanions(const IniFile& ini, const std::filesystem::path& programFolder, CompanionSettings* companions)
{
    const IniFile::Section* section = ini.section("Companions");
    if (section == nullptr)
        return;
    if (const IniFile::Entry* entry = findEntry(*section, "WindowsInstallPaths"))
        companions->windowsInstallPaths = yesOrNo(ini, *entry);
    if (const IniFile::Entry* entry = findEntry(*section, "ProgramFilesX86"))
        companions->programFilesX86 = entry->value;
    if (const IniFile::Entry* entry = findEntry(*section, "Burstwise"))
        companions->burstwise = inFolder(programFolder, entry->value);
    if (const IniFile::Entry* entry = findEntry(*section, "Benchproof"))
        companions->benchproof = inFolder(programFolder, entry->value);
}

// Collects every PasswordHash line in file order, so several passwords can be configured. An
// unknown key is an error here, as a misspelt one would otherwise leave its password out
// unnoticed.
void readLogin(const IniFile& ini, AppSettings* settings)
{
    const IniFile::Section* section = ini.section("Login");
    if (section == nullptr)
        return;
    for (const IniFile::Entry& entry : section->entries) {
        if (!equalsIgnoreCase(entry.key, "PasswordHash"))
            throw IniError(ini.source(), entry.line, "the [Login] section takes only PasswordHash lines");
        if (!IsPasswordHash(entry.value))
            throw IniError(ini.source(), entry.line,
                           "PasswordHash must be a hash made by linkwright-password (pbkdf2-sha256$...)");
        settings->loginPasswordHashes.push_back(entry.value);
    }
}

// "TCPIP0::gateway::5025::SOCKET" with an optional ", GreetingMs = <0 to 10000>" after it, or
// "TCPIP0::gateway::gpib0,14::INSTR" with an optional ", Port = <1 to 65535>": the options start
// at the first comma after the target's last "::", since a VXI-11 device name holds one.
ResourceAliasSetting readAlias(const IniFile& ini, const IniFile::Entry& entry)
{
    // In "TCPIP0::gateway::gpib0,14::INSTR, Port = 1024" the last "::" stands before INSTR, so the
    // search passes over the comma in "gpib0,14" and finds the one before Port. A target without
    // "::" is searched from its start.
    const std::size_t lastField = entry.value.rfind("::");
    const std::size_t comma = entry.value.find(',', lastField == std::string::npos ? 0 : lastField);
    // Without a comma, substr() takes the whole value as the target. The line number stays with
    // the alias, so a later problem with it can still be traced to the file.
    ResourceAliasSetting alias{entry.key, trim(entry.value.substr(0, comma)), entry.line};
    if (comma == std::string::npos)
        return alias;
    const std::string option = entry.value.substr(comma + 1);
    const std::size_t equals = option.find('=');
    // Text without "=" gives an empty name and no value, so it matches neither option below and
    // ends in the error.
    const std::string name = equals == std::string::npos ? std::string() : trim(option.substr(0, equals));
    const std::optional<long long> value =
        equals == std::string::npos ? std::nullopt : parseInteger(trim(option.substr(equals + 1)));
    // The range is checked on the long long before the cast, so a figure such as 70000 for Port is
    // refused rather than wrapped to 4464 in 16 bits.
    if (value && equalsIgnoreCase(name, "GreetingMs") && *value >= 0 && *value <= 10000) {
        alias.greetingMs = static_cast<std::uint32_t>(*value);
        return alias;
    }
    if (value && equalsIgnoreCase(name, "Port") && *value >= 1 && *value <= 65535) {
        alias.port = static_cast<std::uint16_t>(*value);
        return alias;
    }
    throw IniError(ini.source(), entry.line,
                   "after the alias's target only \"GreetingMs = <0 to 10000>\" or \"Port = <1 to 65535>\" may "
                   "follow, not \"" + trim(option) + "\"");
}

}  // namespace

// Starts from the defaults, returns them when the file does not exist, and otherwise reads section
// by section. [VISA] comes last because its absence returns early; a section read after it would
// be skipped in a file without [VISA].
AppSettings AppSettings::load(const std::filesystem::path& programFolder, const std::string& fileName)
{
    AppSettings settings;
    // Burstwise is delivered beside Linkwright; Benchproof is a separate install with no default.
    settings.companions.burstwise = programFolder / "Burstwise";
    const std::filesystem::path path = programFolder / fileName;
    if (!std::filesystem::exists(path))
        return settings;

    // Set only when the file exists, so it also tells whether the settings came from a file.
    settings.file = path;
    const IniFile ini = IniFile::load(path);
    readCompanions(ini, programFolder, &settings.companions);
    readLogin(ini, &settings);
    settings.metrology = ReadMetrologySettings(ini);
    if (const IniFile::Section* sourceCal = ini.section("SourceCal")) {
        if (const IniFile::Entry* backup = findEntry(*sourceCal, "BackupBeforeWrite"))
            settings.backupCalibrationData = yesOrNo(ini, *backup);
    }
    if (const IniFile::Section* aliases = ini.section("Aliases")) {
        // Aliases are kept in file order and repeated names are not merged here.
        for (const IniFile::Entry& entry : aliases->entries)
            settings.resourceAliases.push_back(readAlias(ini, entry));
    }
    const IniFile::Section* visa = ini.section("VISA");
    if (visa == nullptr)
        return settings;
    // Without a Backend line the default stays; an unknown name is an error rather than a fall
    // back to that default.
    if (const IniFile::Entry* backend = findEntry(*visa, "Backend")) {
        if (equalsIgnoreCase(backend->value, "system"))
            settings.visaBackend = VisaBackend::System;
        else if (equalsIgnoreCase(backend->value, "simulated"))
            settings.visaBackend = VisaBackend::Simulated;
        else if (equalsIgnoreCase(backend->value, "sockets"))
            settings.visaBackend = VisaBackend::Sockets;
        else if (equalsIgnoreCase(backend->value, "linux-gpib"))
            settings.visaBackend = VisaBackend::LinuxGpib;
        else
            throw IniError(ini.source(), backend->line,
                           "Backend must be \"system\", \"simulated\", \"sockets\" or \"linux-gpib\", not \"" +
                               backend->value + "\"");
    }
    // A bare library name is left to the system loader's search path.
    const auto libraryPath = [&programFolder](const std::string& value) {
        // "libvisa.so" has no slash and is kept bare, "lib/libvisa.so" is placed under the program
        // folder, and an absolute path is kept. A library in the program folder itself therefore
        // has to be written "./libvisa.so".
        return value.find('/') == std::string::npos ? std::filesystem::path(value) : inFolder(programFolder, value);
    };
    if (const IniFile::Entry* library = findEntry(*visa, "Library"))
        settings.visaLibrary = libraryPath(library->value);
    if (const IniFile::Entry* library = findEntry(*visa, "GpibLibrary"))
        settings.gpibLibrary = libraryPath(library->value);
    if (const IniFile::Entry* trace = findEntry(*visa, "Trace"))
        settings.visaTrace = yesOrNo(ini, *trace);
    // Unlike the libraries, a bare name here is a file or folder in the program folder.
    if (const IniFile::Entry* bench = findEntry(*visa, "Bench"))
        settings.simulatedBench = inFolder(programFolder, bench->value);
    return settings;
}

}  // namespace platform
