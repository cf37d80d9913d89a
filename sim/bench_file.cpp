#include "sim/bench_file.h"

#include "platform/text.h"
#include "sim/generic_instrument.h"
#include "sim/power_meter.h"
#include "sim/signal_generator.h"
#include "sim/t530.h"


namespace sim {
namespace {

using platform::IniError;
using platform::IniFile;

class SectionReader {
public:
    SectionReader(const IniFile& file, const IniFile::Section& section) : file_(file), section_(section) {}

    [[noreturn]] void fail(int line, const std::string& problem) const
    {
        throw IniError(file_.source(), line, "[" + section_.name + "] " + problem);
    }

    std::string text(const std::string& key, const std::string& fallback) const
    {
        const IniFile::Entry* entry = platform::findEntry(section_, key);
        return entry != nullptr ? entry->value : fallback;
    }

    std::string required(const std::string& key) const
    {
        const IniFile::Entry* entry = platform::findEntry(section_, key);
        if (entry == nullptr)
            fail(section_.line, key + " is missing");
        return entry->value;
    }

    long long integer(const std::string& key, long long fallback) const
    {
        const IniFile::Entry* entry = platform::findEntry(section_, key);
        if (entry == nullptr)
            return fallback;
        const std::optional<long long> value = platform::parseInteger(entry->value);
        if (!value)
            fail(entry->line, key + " must be a whole number, not \"" + entry->value + "\"");
        return *value;
    }

    std::vector<const IniFile::Entry*> all(const std::string& key) const
    {
        std::vector<const IniFile::Entry*> entries;
        for (const IniFile::Entry& e : section_.entries) {
            if (platform::equalsIgnoreCase(e.key, key))
                entries.push_back(&e);
        }
        return entries;
    }

    // Keys outside `known` are typing mistakes that would otherwise pass silently.
    void rejectUnknown(std::initializer_list<const char*> known) const
    {
        for (const IniFile::Entry& e : section_.entries) {
            bool ok = false;
            for (const char* k : known)
                ok = ok || platform::equalsIgnoreCase(e.key, k);
            if (!ok)
                fail(e.line, "unknown key \"" + e.key + "\"");
        }
    }

    const IniFile::Section& section() const { return section_; }

private:
    const IniFile& file_;
    const IniFile::Section& section_;
};

T530Config readT530(const SectionReader& in)
{
    T530Config config;
    config.identity = in.required("Identity");
    config.options = in.text("Options", config.options);
    config.rfInterfacePart = in.text("RFInterfacePart", config.rfInterfacePart);
    config.rfInterfaceSerial = in.text("RFInterfaceSerial", config.rfInterfaceSerial);
    config.hardwareIndex = static_cast<int>(in.integer("HardwareIndex", config.hardwareIndex));
    config.firmwareLevel = static_cast<int>(in.integer("FirmwareLevel", config.firmwareLevel));
    config.rebootMs = in.integer("RebootMs", config.rebootMs);
    for (const IniFile::Entry* e : in.all("CalFile"))
        config.calibrationFiles.push_back(e->value);
    for (const IniFile::Entry* e : in.all("TestApplication")) {
        const std::vector<std::string> fields = platform::split(e->value, ',');
        if (fields.size() != 3)
            in.fail(e->line, "TestApplication must be \"model, revision, name\", not \"" + e->value + "\"");
        config.testApplications.push_back(
            {platform::trim(fields[0]), platform::trim(fields[1]), platform::trim(fields[2])});
    }
    if (config.testApplications.empty())
        in.fail(in.section().line, "a T530 needs at least one TestApplication");
    config.activeTestApplication = in.text("Active", config.testApplications.front().model);
    bool installed = false;
    for (const InstalledTestApplication& application : config.testApplications)
        installed = installed || application.model == config.activeTestApplication;
    if (!installed)
        in.fail(in.section().line, "Active names " + config.activeTestApplication +
                                       ", which is not among the TestApplication lines");
    return config;
}

void addInstrument(SimBench& bench, const SectionReader& in, const platform::Clock& clock)
{
    const std::string& resource = in.section().name;
    const std::string type = in.required("Type");
    if (platform::equalsIgnoreCase(type, "T530")) {
        in.rejectUnknown({"Type", "Identity", "Options", "RFInterfacePart", "RFInterfaceSerial",
                          "HardwareIndex", "FirmwareLevel", "RebootMs", "CalFile", "TestApplication",
                          "Active", "Fault", "FaultOn", "FaultAfter"});
        bench.add(resource, std::make_unique<T530>(clock, readT530(in)));
        return;
    }
    in.rejectUnknown({"Type", "Identity", "Fault", "FaultOn", "FaultAfter"});
    const std::string identity = in.required("Identity");
    if (platform::equalsIgnoreCase(type, "PowerMeter"))
        bench.add(resource, std::make_unique<PowerMeter>(clock, identity));
    else if (platform::equalsIgnoreCase(type, "SignalGenerator"))
        bench.add(resource, std::make_unique<SignalGenerator>(clock, identity));
    else if (platform::equalsIgnoreCase(type, "Generic"))
        bench.add(resource, std::make_unique<GenericInstrument>(clock, identity));
    else
        in.fail(platform::findEntry(in.section(), "Type")->line,
                "Type must be T530, PowerMeter, SignalGenerator or Generic, not \"" + type + "\"");
}

void addFault(SimBench& bench, const SectionReader& in)
{
    const IniFile::Entry* entry = platform::findEntry(in.section(), "Fault");
    if (entry == nullptr)
        return;
    Fault fault;
    if (!faultKindFromName(entry->value, &fault.kind))
        in.fail(entry->line, "Fault must be timeout, write-error, error-queue, garbage or gone, not \"" +
                                 entry->value + "\"");
    fault.onCommand = in.text("FaultOn", "");
    fault.after = static_cast<int>(in.integer("FaultAfter", 0));
    bench.setFault(in.section().name, fault);
}

}  // namespace

std::unique_ptr<SimBench> buildBench(const IniFile& description, const platform::Clock& clock)
{
    std::uint32_t seed = 1;
    if (const IniFile::Section* settings = description.section("Bench")) {
        const SectionReader in(description, *settings);
        in.rejectUnknown({"Seed"});
        seed = static_cast<std::uint32_t>(in.integer("Seed", seed));
    }
    auto bench = std::make_unique<SimBench>(clock, seed);
    for (const IniFile::Section& section : description.sections()) {
        if (platform::equalsIgnoreCase(section.name, "Bench"))
            continue;
        const SectionReader in(description, section);
        if (bench->find(section.name) != nullptr)
            in.fail(section.line, "a second instrument at the same address");
        addInstrument(*bench, in, clock);
        addFault(*bench, in);
    }
    return bench;
}

std::unique_ptr<SimBench> loadBench(const std::filesystem::path& path, const platform::Clock& clock)
{
    return buildBench(IniFile::load(path), clock);
}

}  // namespace sim
