/*
 * Turns the [Standards], [Uncertainty] and [Laboratory] sections into typed settings. Each section
 * has its own reader, which walks the entries in file order, picks a branch by key and uses the
 * shared helpers to split lines and check ranges. A missing section leaves the defaults in place,
 * while an unknown key or a malformed value throws IniError with its line, so a caller gets
 * complete settings or none. Standard, Sensor and Signatory lines add up; for the other keys the
 * last line wins.
 */
#include "platform/metrology_settings.h"

#include "platform/password_hash.h"
#include "platform/text.h"

#include <algorithm>
#include <regex>

namespace platform {
namespace {

// The comma-separated fields of a line: from `fewest` to `most` of them, none empty.
std::vector<std::string> fields(const IniFile& ini, const IniFile::Entry& entry, std::size_t fewest, std::size_t most,
                                const char* form)
{
    // Parts are trimmed before the check, so a field of blanks counts as empty and the line is
    // refused. The form text only feeds the message and must be kept in step with the two counts
    // by hand.
    std::vector<std::string> parts = split(entry.value, ',');
    for (std::string& part : parts)
        part = trim(part);
    if (parts.size() < fewest || parts.size() > most ||
        std::any_of(parts.begin(), parts.end(), [](const std::string& p) { return p.empty(); }))
        throw IniError(ini.source(), entry.line, entry.key + " must be \"" + form + "\", not \"" + entry.value + "\"");
    return parts;
}

double number(const IniFile& ini, const IniFile::Entry& entry, const std::string& text, const char* what, double least,
              double most)
{
    // Both bounds are themselves allowed. A value beyond them is refused, not clamped, so a typing
    // slip cannot quietly become a limit value.
    const std::optional<double> value = parseDecimal(text);
    if (!value || *value < least || *value > most)
        throw IniError(ini.source(), entry.line,
                       std::string(what) + " must be a number from " + formatGeneral(least, 6) + " to " +
                           formatGeneral(most, 6) + ", not \"" + text + "\"");
    return *value;
}

bool isDate(const std::string& text)
{
    // The pattern must cover the whole text: "2026-2-03" fails for its one-digit month, as does a
    // date with a time after it. It is static so that it is compiled only once.
    static const std::regex date(R"((\d{4})-(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01]))");
    return std::regex_match(text, date);
}

void readStandards(const IniFile& ini, MetrologySettings& settings)
{
    const IniFile::Section* section = ini.section("Standards");
    if (section == nullptr)
        return;
    for (const IniFile::Entry& entry : section->entries) {
        if (!equalsIgnoreCase(entry.key, "Standard"))
            throw IniError(ini.source(), entry.line, "the [Standards] section takes only Standard lines");
        const std::vector<std::string> f =
            fields(ini, entry, 4, 5, "role, model, serial number, due date[, certificate number]");
        if (!isDate(f[3]))
            throw IniError(ini.source(), entry.line, "the due date must be written YYYY-MM-DD, not \"" + f[3] + "\"");
        // fields has already made sure of four or five parts, so only the certificate number needs
        // a size check.
        settings.standards.push_back({f[0], f[1], f[2], f[3], f.size() > 4 ? f[4] : std::string()});
    }
}

bool calFactorIsLimit(const IniFile& ini, const IniFile::Entry& entry, const std::vector<std::string>& f)
{
    // A line without the fifth field counts as "expanded". The size test must come first, since
    // f[4] does not exist on a four-field line.
    if (f.size() < 5 || equalsIgnoreCase(f[4], "expanded"))
        return false;
    if (equalsIgnoreCase(f[4], "limit"))
        return true;
    throw IniError(ini.source(), entry.line,
                   "the cal factor's figure must be \"expanded\" (k = 2, from a certificate) or \"limit\" (from a data "
                   "sheet), not \"" + f[4] + "\"");
}

void readUncertainty(const IniFile& ini, UncertaintySettings& settings)
{
    const IniFile::Section* section = ini.section("Uncertainty");
    if (section == nullptr)
        return;
    for (const IniFile::Entry& entry : section->entries) {
        if (equalsIgnoreCase(entry.key, "SourceReflection")) {
            settings.sourceReflection = number(ini, entry, entry.value, "SourceReflection", 0, 1.0);
        } else if (equalsIgnoreCase(entry.key, "SplitterReflection")) {
            settings.splitterReflection = number(ini, entry, entry.value, "SplitterReflection", 0, 1.0);
        } else if (equalsIgnoreCase(entry.key, "Sensor")) {
            const std::vector<std::string> f =
                fields(ini, entry, 4, 5, "model, cal factor %, linearity %, reflection coefficient[, expanded | limit]");
            // "Sensor = A1, 1.2, 0.5, 0.02, limit" stores 1.2 and 0.5 as percentages, not
            // fractions, then 0.02 and true. The braces evaluate from left to right, so the first
            // bad field is the one reported.
            settings.sensors.push_back({f[0], number(ini, entry, f[1], "The cal factor uncertainty", 0, 100.0),
                                        number(ini, entry, f[2], "The linearity", 0, 100.0),
                                        number(ini, entry, f[3], "The reflection coefficient", 0, 1.0),
                                        calFactorIsLimit(ini, entry, f)});
        } else {
            throw IniError(ini.source(), entry.line,
                           "the [Uncertainty] section takes only Sensor, SourceReflection and SplitterReflection lines");
        }
    }
}

// "<lowest>, <highest>" within what a bench can be.
void readBounds(const IniFile& ini, const IniFile::Entry& entry, double least, double most, double& lowest,
                double& highest)
{
    const std::vector<std::string> f = fields(ini, entry, 2, 2, "lowest, highest");
    lowest = number(ini, entry, f[0], entry.key.c_str(), least, most);
    highest = number(ini, entry, f[1], entry.key.c_str(), least, most);
    // Equal bounds pass. The caller's values are already overwritten here, but the exception
    // leaves ReadMetrologySettings before the settings are returned.
    if (lowest > highest)
        throw IniError(ini.source(), entry.line, entry.key + "'s lowest bound is above its highest");
}

void readLaboratory(const IniFile& ini, LaboratorySettings& lab)
{
    const IniFile::Section* section = ini.section("Laboratory");
    if (section == nullptr)
        return;
    for (const IniFile::Entry& entry : section->entries) {
        if (equalsIgnoreCase(entry.key, "Name")) {
            // Name and Address are taken whole, without fields, so they may contain commas or be
            // empty.
            lab.name = entry.value;
        } else if (equalsIgnoreCase(entry.key, "Address")) {
            lab.address = entry.value;
        } else if (equalsIgnoreCase(entry.key, "Temperature")) {
            readBounds(ini, entry, -40, 80, lab.lowestTemperatureC, lab.highestTemperatureC);
        } else if (equalsIgnoreCase(entry.key, "Humidity")) {
            readBounds(ini, entry, 0, 100, lab.lowestHumidityPercent, lab.highestHumidityPercent);
        } else if (equalsIgnoreCase(entry.key, "Signatory")) {
            const std::vector<std::string> f = fields(ini, entry, 3, 3, "name, role, password hash");
            // Only the form is checked. Without this, a password typed in plain text would be
            // stored as if it were a hash, and PasswordMatches would then refuse every attempt.
            if (!IsPasswordHash(f[2]))
                throw IniError(ini.source(), entry.line,
                               "a signatory's password must be a hash made by linkwright-password (pbkdf2-sha256$...)");
            lab.signatories.push_back({f[0], f[1], f[2]});
        } else {
            throw IniError(ini.source(), entry.line,
                           "the [Laboratory] section takes only Name, Address, Temperature, Humidity and Signatory lines");
        }
    }
}

}  // namespace

MetrologySettings ReadMetrologySettings(const IniFile& ini)
{
    MetrologySettings settings;
    // The readers do not depend on each other; their order only decides which error is reported
    // first when several sections have one.
    readStandards(ini, settings);
    readUncertainty(ini, settings.uncertainty);
    readLaboratory(ini, settings.laboratory);
    return settings;
}

}  // namespace platform
