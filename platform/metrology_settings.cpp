#include "platform/metrology_settings.h"

#include "platform/text.h"

#include <algorithm>
#include <regex>

namespace platform {
namespace {

std::vector<std::string> fields(const IniFile& ini, const IniFile::Entry& entry, std::size_t count, const char* form)
{
    std::vector<std::string> parts = split(entry.value, ',');
    for (std::string& part : parts)
        part = trim(part);
    if (parts.size() != count || std::any_of(parts.begin(), parts.end(), [](const std::string& p) { return p.empty(); }))
        throw IniError(ini.source(), entry.line, entry.key + " must be \"" + form + "\", not \"" + entry.value + "\"");
    return parts;
}

double number(const IniFile& ini, const IniFile::Entry& entry, const std::string& text, const char* what, double most)
{
    const std::optional<double> value = parseDecimal(text);
    if (!value || *value < 0 || *value > most)
        throw IniError(ini.source(), entry.line,
                       std::string(what) + " must be a number from 0 to " + formatGeneral(most, 6) + ", not \"" + text + "\"");
    return *value;
}

bool isDate(const std::string& text)
{
    static const std::regex date(R"((\d{4})-(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01]))");
    return std::regex_match(text, date);
}

}  // namespace

MetrologySettings ReadMetrologySettings(const IniFile& ini)
{
    MetrologySettings settings;
    if (const IniFile::Section* section = ini.section("Standards")) {
        for (const IniFile::Entry& entry : section->entries) {
            if (!equalsIgnoreCase(entry.key, "Standard"))
                throw IniError(ini.source(), entry.line, "the [Standards] section takes only Standard lines");
            const std::vector<std::string> f = fields(ini, entry, 4, "role, model, serial number, due date");
            if (!isDate(f[3]))
                throw IniError(ini.source(), entry.line,
                               "the due date must be written YYYY-MM-DD, not \"" + f[3] + "\"");
            settings.standards.push_back({f[0], f[1], f[2], f[3]});
        }
    }
    if (const IniFile::Section* section = ini.section("Uncertainty")) {
        for (const IniFile::Entry& entry : section->entries) {
            if (equalsIgnoreCase(entry.key, "SourceReflection")) {
                settings.sourceReflection = number(ini, entry, entry.value, "SourceReflection", 1.0);
            } else if (equalsIgnoreCase(entry.key, "Sensor")) {
                const std::vector<std::string> f =
                    fields(ini, entry, 4, "model, cal factor %, linearity %, reflection coefficient");
                settings.sensors.push_back({f[0], number(ini, entry, f[1], "The cal factor uncertainty", 100.0),
                                            number(ini, entry, f[2], "The linearity", 100.0),
                                            number(ini, entry, f[3], "The reflection coefficient", 1.0)});
            } else {
                throw IniError(ini.source(), entry.line, "the [Uncertainty] section takes only Sensor and SourceReflection lines");
            }
        }
    }
    return settings;
}

}  // namespace platform
