/*
 * Decides whether the standards of a run are in calibration and what its sensor readings are
 * uncertain by. StandardsUsed splits the instruments' identity texts and has StandardStatus look
 * each one up; AcceptStandards then puts whatever is not in date to the engineer. Separately,
 * BudgetBasisFor joins the sensor's figures from the settings with the reflection of whatever
 * feeds it.
 */
#include "results/standards_check.h"

#include "platform/text.h"

#include <algorithm>

namespace results {

StandardUse StandardStatus(const std::vector<platform::StandardSetting>& listed, const std::string& role,
                           const std::string& model, const std::string& serial, const std::string& today)
{
    // The first entry that matches wins. Case is ignored, and an empty model lets the serial
    // number decide alone.
    const auto entry = std::find_if(listed.begin(), listed.end(), [&](const platform::StandardSetting& s) {
        return platform::equalsIgnoreCase(s.serial, serial) && (model.empty() || platform::equalsIgnoreCase(s.model, model));
    });
    // An empty serial number is never looked up as listed, even if an entry in the settings has an
    // empty one as well.
    if (serial.empty() || entry == listed.end())
        return {role, model, serial, {}, "Not listed"};
    // ISO dates compare as text.
    return {role, model, serial, entry->dueDate, entry->dueDate < today ? "Past due" : "In date", entry->certificate};
}

std::vector<StandardUse> StandardsUsed(const platform::RunInstruments& instruments,
                                       const std::vector<platform::StandardSetting>& listed, const std::string& today)
{
    std::vector<StandardUse> uses;
    const auto identified = [&](const char* role, const std::string& identity) {
        if (identity.empty())
            return;
        // In "MAKER,M100,S200,1.0" field 1 is the model M100 and field 2 the serial S200. A
        // shorter answer gives empty fields, and without a serial the standard comes out as not
        // listed.
        const std::vector<std::string> f = platform::split(identity, ',');
        const auto field = [&f](std::size_t i) { return i < f.size() ? platform::trim(f[i]) : std::string(); };
        uses.push_back(StandardStatus(listed, role, field(1), field(2), today));
    };
    identified("Power meter", instruments.powerMeter);
    if (!instruments.sensor.empty()) {
        // The first blank parts model from serial: "S10 1234" gives S10 and 1234. With no blank
        // the whole text is the model and the serial is empty.
        const std::size_t blank = instruments.sensor.find(' ');
        uses.push_back(StandardStatus(listed, "Power sensor", instruments.sensor.substr(0, blank),
                                      blank == std::string::npos ? std::string() : instruments.sensor.substr(blank + 1),
                                      today));
    }
    identified("Signal generator", instruments.generator);
    return uses;
}

// Asks one question for all the problems together, and none when the list is empty. Any answer
// other than Yes stops the run.
bool AcceptStandards(const std::vector<StandardUse>& standards, platform::Prompter& prompter)
{
    std::string problems;
    for (const StandardUse& u : standards) {
        if (u.status == "In date")
            continue;
        const std::string name = u.role + " " + u.model + (u.serial.empty() ? "" : " " + u.serial);
        problems += "\n" + name + ": " +
                    (u.status == "Past due" ? "calibration was due " + u.dueDate
                                            : std::string("not in the settings' list of standards"));
    }
    if (problems.empty())
        return true;
    const std::string text = "These standards are not known to be in calibration:\n" + problems +
                             "\n\nThe run's record and certificate will say so. Go on with the run?";
    return prompter.ask({"Standards", text, platform::Buttons::YesNo, platform::Icon::Warning}) ==
           platform::Answer::Yes;
}

namespace {

std::string sensorModel(const std::string& sensorIdentity)
{
    const std::vector<std::string> words = platform::split(platform::trim(sensorIdentity), ' ');
    return words.empty() ? std::string() : words.front();
}

}  // namespace

SensorUncertainty SensorUncertaintyFor(const platform::UncertaintySettings& settings, const std::string& sensorIdentity)
{
    const std::string model = sensorModel(sensorIdentity);
    // Settings are kept per model, so the serial number plays no part; a model that is not found
    // gets a default-constructed SensorUncertainty.
    for (const platform::SensorUncertaintySetting& s : settings.sensors)
        if (platform::equalsIgnoreCase(s.model, model))
            return {s.calFactorPercent, s.linearityPercent, s.reflection, s.calFactorIsLimit};
    return {};
}

PowerBudgetBasis BudgetBasisFor(const platform::UncertaintySettings& settings, const std::string& sensorIdentity,
                                bool splitter)
{
    PowerBudgetBasis basis;
    basis.sensorModel = sensorModel(sensorIdentity);
    basis.sensor = SensorUncertaintyFor(settings, sensorIdentity);
    basis.source = splitter ? "power splitter" : "test set";
    basis.sourceReflection = splitter ? settings.splitterReflection.value_or(kDefaultSplitterReflection)
                                      : settings.sourceReflection.value_or(kDefaultSourceReflection);
    // The terms are worked out from the two values set above, so this has to come last.
    basis.terms = FixedPowerTerms(basis.sensor, basis.sourceReflection);
    return basis;
}

}  // namespace results
