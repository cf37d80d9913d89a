/*
 * Turns a bench description into a running SimBench, stopping with an IniError at the offending
 * line when a key or value is not accepted. A SectionReader wraps one section and converts its
 * values, while the read functions start from a configuration's own defaults and replace what the
 * section names. buildBench takes the [Bench] settings first because the bench is constructed from
 * them, then adds the instruments in file order, and sets their faults in a second pass. loadBench
 * parses the file, has buildBench do this work and then attaches the state file.
 */
#include "sim/bench_file.h"

#include "platform/text.h"
#include "sim/generic_instrument.h"
#include "sim/power_meter.h"
#include "sim/signal_generator.h"
#include "sim/t530.h"

#include <algorithm>
#include <stdexcept>

namespace sim {
namespace {

using platform::IniError;
using platform::IniFile;

// Typed access to one section. It holds references to the file and the section, so both must
// outlive the reader, and the entry pointers it hands out point into that same section. An absent
// key gives the caller's fallback, whereas a value that is present but malformed throws instead of
// falling back.
class SectionReader {
public:
    SectionReader(const IniFile& file, const IniFile::Section& section) : file_(file), section_(section) {}

    // Being noreturn is what lets callers dereference a checked pointer or optional straight after
    // a failed test, and lets yesNo and readSensor end without a return statement.
    [[noreturn]] void fail(int line, const std::string& problem) const
    {
        throw IniError(file_.source(), line, "[" + section_.name + "] " + problem);
    }

    // Null when the section lacks the key; callers test for this or rely on an earlier check that
    // proved the key present.
    const IniFile::Entry* entry(const std::string& key) const { return platform::findEntry(section_, key); }

    // The fallback stands in only for a missing key. A key written with an empty value returns
    // that empty value.
    std::string text(const std::string& key, const std::string& fallback) const
    {
        const IniFile::Entry* e = entry(key);
        return e != nullptr ? e->value : fallback;
    }

    // A missing key has no line of its own, so the error points at the section's line. Only
    // absence is an error here: an empty value passes.
    std::string required(const std::string& key) const
    {
        const IniFile::Entry* e = entry(key);
        if (e == nullptr)
            fail(section_.line, key + " is missing");
        return e->value;
    }

    long long integer(const std::string& key, long long fallback) const
    {
        const IniFile::Entry* e = entry(key);
        if (e == nullptr)
            return fallback;
        const std::optional<long long> value = platform::parseInteger(e->value);
        if (!value)
            fail(e->line, key + " must be a whole number, not \"" + e->value + "\"");
        return *value;
    }

    double number(const std::string& key, double fallback) const
    {
        const IniFile::Entry* e = entry(key);
        if (e == nullptr)
            return fallback;
        const std::optional<double> value = platform::parseDecimal(e->value);
        if (!value)
            fail(e->line, key + " must be a number, not \"" + e->value + "\"");
        return *value;
    }

    // Takes yes and no in either case; words such as "true" or "1" throw rather than count as no.
    bool yesNo(const std::string& key, bool fallback) const
    {
        const IniFile::Entry* e = entry(key);
        if (e == nullptr)
            return fallback;
        if (platform::equalsIgnoreCase(e->value, "yes"))
            return true;
        if (platform::equalsIgnoreCase(e->value, "no"))
            return false;
        fail(e->line, key + " must be yes or no, not \"" + e->value + "\"");
    }

    // Serves the keys that may be repeated, such as CalFile or Fault, and keeps their file order.
    // The result is empty when there are none, so callers can loop over it without a check.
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

// Takes the timing by value so the caller's defaults come in through the argument; LatencyMs
// replaces one field and the others return unchanged.
InstrumentTiming readTiming(const SectionReader& in, InstrumentTiming timing)
{
    timing.latencyMs = in.integer("LatencyMs", timing.latencyMs);
    return timing;
}

// Each optional key passes the field's present value as its fallback, so the defaults live in
// T530Config alone. A key newly read here must also join the list in addInstrument, or files using
// it are rejected before this runs.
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
    config.storeMs = in.integer("StoreMs", config.storeMs);
    config.answersCalFileQueries = in.yesNo("CalFileQueries", config.answersCalFileQueries);
    config.timing.selfTestMs = in.integer("SelfTestMs", config.timing.selfTestMs);
    config.selfCalMs = in.integer("SelfCalMs", config.selfCalMs);
    config.thermalNullMs = in.integer("ThermalNullMs", config.thermalNullMs);
    config.selfTestResult = static_cast<int>(in.integer("SelfTestResult", config.selfTestResult));
    config.selfCalResult = static_cast<int>(in.integer("SelfCalResult", config.selfCalResult));
    config.iqCalMs = in.integer("IqCalMs", config.iqCalMs);
    config.dapCalMs = in.integer("DapCalMs", config.dapCalMs);
    config.channelPowerCalMs = in.integer("ChannelPowerCalMs", config.channelPowerCalMs);
    config.omniloop.iqCalResult = static_cast<int>(in.integer("IqCalResult", config.omniloop.iqCalResult));
    config.omniloop.dapCalibrated = in.yesNo("DapCalibrated", config.omniloop.dapCalibrated);
    for (const IniFile::Entry* e : in.all("InvalidCalFile"))
        config.omniloop.invalidCalFiles.push_back(e->value);
    for (const IniFile::Entry* e : in.all("FaultyCalFile"))
        config.omniloop.faultyCalFiles.push_back(e->value);
    // One quantity and one number per line. The name must match an entry of kQualityFaultNames
    // exactly, including case, unlike the keys. A later line for the same quantity replaces the
    // earlier amount.
    for (const IniFile::Entry* e : in.all("QualityFault")) {
        const std::vector<std::string> parts = platform::split(platform::trim(e->value), ' ');
        // Anything but exactly two parts leaves the amount empty, so a wrong count and an
        // unreadable number end in the same error below.
        const std::optional<double> amount = parts.size() == 2 ? platform::parseDecimal(parts[1]) : std::nullopt;
        const std::string name = parts.empty() ? std::string() : platform::trim(parts[0]);
        const auto known = std::find(std::begin(kQualityFaultNames), std::end(kQualityFaultNames), name);
        if (!amount || known == std::end(kQualityFaultNames)) {
            std::string names;
            for (const char* n : kQualityFaultNames)
                names += (names.empty() ? "" : ", ") + std::string(n);
            in.fail(e->line, "QualityFault must be a quantity (" + names + ") and a number, not \"" + e->value + "\"");
        }
        config.omniloop.qualityFaults[name] = *amount;
    }
    BurstQualityConfig& burst = config.burstQuality;
    // "PFER 3" splits into two parts and stores 3 under PFER. A code exists only when there were
    // two parts, which is why parts[0] can be used after the check.
    for (const IniFile::Entry* e : in.all("IntegrityFault")) {
        const std::vector<std::string> parts = platform::split(platform::trim(e->value), ' ');
        const std::optional<long long> code = parts.size() == 2 ? platform::parseInteger(parts[1]) : std::nullopt;
        if (!code)
            in.fail(e->line, "IntegrityFault must be a measurement (PFER, PVT, ETXP, EMAC or TXP) and a number, not \"" +
                                 e->value + "\"");
        burst.integrityFaults[platform::trim(parts[0])] = static_cast<int>(*code);
    }
    burst.flatnessFaultDb = in.number("FlatnessFault", burst.flatnessFaultDb);
    burst.evmFaultPercent = in.number("EvmFault", burst.evmFaultPercent);
    burst.originOffsetFaultDb = in.number("OriginOffsetFault", burst.originOffsetFaultDb);
    burst.epskPowerFaultDb = in.number("EpskPowerFault", burst.epskPowerFaultDb);
    burst.source2SyncLosses = in.yesNo("Source2SyncLosses", burst.source2SyncLosses);
    // Passes the timing read so far, not a fresh one, so the selfTestMs set above survives.
    config.timing = readTiming(in, config.timing);
    for (const IniFile::Entry* e : in.all("CalFile"))
        config.calibrationFiles.push_back(e->value);
    // Without the key, config.levelLoss keeps its default; a value other than the two words
    // throws.
    if (const IniFile::Entry* e = in.entry("LevelLossData")) {
        if (platform::equalsIgnoreCase(e->value, "factory"))
            config.levelLoss = LevelLossContents::Factory;
        else if (platform::equalsIgnoreCase(e->value, "generic"))
            config.levelLoss = LevelLossContents::Generic;
        else
            in.fail(e->line, "LevelLossData must be factory or generic, not \"" + e->value + "\"");
    }
    if (const IniFile::Entry* e = in.entry("BbgenDelays")) {
        if (platform::equalsIgnoreCase(e->value, "reference"))
            config.bbgenDelays = BbgenDelayContents::Reference;
        else if (platform::equalsIgnoreCase(e->value, "off-reference"))
            config.bbgenDelays = BbgenDelayContents::OffReference;
        else
            in.fail(e->line, "BbgenDelays must be reference or off-reference, not \"" + e->value + "\"");
    }
    // Fields are split at commas, so a name cannot contain one. "K3101A, A.10.60, GSM Mobile Test"
    // gives three fields, and the active format and its name become empty strings.
    for (const IniFile::Entry* e : in.all("TestApplication")) {
        const std::vector<std::string> fields = platform::split(e->value, ',');
        if (fields.size() < 3 || fields.size() > 5)
            in.fail(e->line, "TestApplication must be \"model, revision, name\" (then the active format and its "
                             "name), not \"" + e->value + "\"");
        // Stands in an empty string for an index past the end, so the two optional fields need no
        // case of their own.
        const auto field = [&fields](std::size_t i) { return i < fields.size() ? platform::trim(fields[i]) : std::string(); };
        config.testApplications.push_back({field(0), field(1), field(2), field(3), field(4)});
    }
    // Must come before the Active default below, which calls front() on this list.
    if (config.testApplications.empty())
        in.fail(in.section().line, "a T530 needs at least one TestApplication");
    // Without Active, the first TestApplication line is the active one. A given model must equal
    // an installed one exactly, including case.
    config.activeTestApplication = in.text("Active", config.testApplications.front().model);
    bool installed = false;
    for (const InstalledTestApplication& application : config.testApplications)
        installed = installed || application.model == config.activeTestApplication;
    if (!installed)
        in.fail(in.section().line, "Active names " + config.activeTestApplication +
                                       ", which is not among the TestApplication lines");
    return config;
}

// Checks the section's keys against those its type takes, then builds the instrument and adds it
// under the section name as its resource. Fault is on both lists although it is not read here:
// addFaults handles it later, and without it here a section with faults would be refused.
void addInstrument(SimBench& bench, const SectionReader& in)
{
    const std::string& resource = in.section().name;
    const std::string type = in.required("Type");
    if (platform::equalsIgnoreCase(type, "T530")) {
        in.rejectUnknown({"Type", "Identity", "Options", "RFInterfacePart", "RFInterfaceSerial", "HardwareIndex",
                          "FirmwareLevel", "RebootMs", "StoreMs", "CalFileQueries", "SelfTestMs", "SelfCalMs", "SelfTestResult",
                          "SelfCalResult", "ThermalNullMs", "IqCalMs", "DapCalMs", "ChannelPowerCalMs",
                          "IqCalResult", "DapCalibrated", "InvalidCalFile", "FaultyCalFile", "QualityFault", "IntegrityFault",
                          "FlatnessFault", "EvmFault", "OriginOffsetFault", "EpskPowerFault", "Source2SyncLosses", "CalFile", "LevelLossData", "BbgenDelays", "TestApplication",
                          "Active", "LatencyMs", "Fault"});
        bench.add(resource, std::make_unique<T530>(bench.context(), readT530(in)));
        return;
    }
    // Runs before the type name itself is checked, so a mistyped T530 section that has an Options
    // line is reported for the unknown key Options, not for its Type.
    in.rejectUnknown({"Type", "Identity", "LatencyMs", "Fault"});
    const std::string identity = in.required("Identity");
    // The latency given here is the default for this type: a power meter without LatencyMs gets 3,
    // a signal generator 2, and a Generic keeps the default of InstrumentTiming.
    if (platform::equalsIgnoreCase(type, "PowerMeter"))
        bench.add(resource, std::make_unique<PowerMeter>(bench.context(), identity, readTiming(in, {.latencyMs = 3})));
    else if (platform::equalsIgnoreCase(type, "SignalGenerator"))
        bench.add(resource,
                  std::make_unique<SignalGenerator>(bench.context(), identity, readTiming(in, {.latencyMs = 2})));
    else if (platform::equalsIgnoreCase(type, "Generic"))
        bench.add(resource, std::make_unique<GenericInstrument>(bench.context(), identity, readTiming(in, {})));
    else
        in.fail(in.entry("Type")->line, "Type must be T530, PowerMeter, SignalGenerator or Generic, not \"" + type + "\"");
}

// "kind=no-reply; on=SYST:ERR?; nth=3; times=1; delay=5000; text=..."
Fault parseFault(const SectionReader& in, const IniFile::Entry& entry)
{
    // Parts may come in any order, and a repeated key overwrites the earlier value. Keys that are
    // left out keep the defaults of Fault; only kind is compulsory.
    Fault fault;
    bool kindGiven = false;
    // Semicolons separate the parts before anything else is looked at, so the text of a reply
    // cannot contain one.
    for (const std::string& part : platform::split(entry.value, ';')) {
        // Only the first equals sign divides key from value: "text=A=1" gives the text "A=1". A
        // part with no equals sign becomes a key with an empty value.
        const std::size_t equals = part.find('=');
        const std::string key = platform::toLower(platform::trim(part.substr(0, equals)));
        const std::string value = equals == std::string::npos ? std::string() : platform::trim(part.substr(equals + 1));
        // Called only in the branches that need a number, because value may equally be a header or
        // a text. It refuses negative numbers as well as unreadable ones.
        const auto whole = [&]() -> long long {
            const std::optional<long long> number = platform::parseInteger(value);
            if (!number || *number < 0)
                in.fail(entry.line, "Fault " + key + " must be a whole number, not \"" + value + "\"");
            return *number;
        };
        if (key == "kind") {
            kindGiven = faultKindFromName(value, &fault.kind);
            if (!kindGiven)
                in.fail(entry.line, "Fault kind must be no-reply, slow-reply, late-reply, write-timeout, given-reply, "
                                    "cut-reply, no-line-feed, error-queue, garbage, gone, power-cycle or "
                                    "never-completes, not \"" + value + "\"");
        } else if (key == "on") {
            fault.header = value;
        } else if (key == "nth") {
            fault.nth = static_cast<int>(whole());
        } else if (key == "times") {
            fault.times = static_cast<int>(whole());
        } else if (key == "delay") {
            fault.delayMs = whole();
        } else if (key == "text") {
            fault.text = value;
        } else {
            in.fail(entry.line, "Fault takes kind, on, nth, times, delay and text, not \"" + key + "\"");
        }
    }
    if (!kindGiven)
        in.fail(entry.line, "Fault needs its kind (kind=...)");
    return fault;
}

// The bench reports a fault it cannot accept as std::invalid_argument, which knows nothing of the
// file; the catch turns it into an IniError at the Fault line.
void addFaults(SimBench& bench, const SectionReader& in)
{
    for (const IniFile::Entry* entry : in.all("Fault")) {
        try {
            bench.setFault(in.section().name, parseFault(in, *entry));
        } catch (const std::invalid_argument& error) {
            in.fail(entry->line, std::string("Fault: ") + error.what());
        }
    }
}

// No Sensor key means the sensor is connected as instructed; an unrecognised word throws instead
// of falling back to that.
SensorConnection readSensor(const SectionReader& in)
{
    const IniFile::Entry* e = in.entry("Sensor");
    if (e == nullptr)
        return SensorConnection::AsInstructed;
    struct Name {
        const char* name;
        SensorConnection connection;
    };
    static constexpr Name names[] = {{"as-instructed", SensorConnection::AsInstructed},
                                     {"rf-in-out", SensorConnection::RfInOut},
                                     {"rf-out-only", SensorConnection::RfOutOnly},
                                     {"generator", SensorConnection::Generator},
                                     {"splitter", SensorConnection::Splitter},
                                     {"none", SensorConnection::Nothing}};
    for (const Name& n : names) {
        if (platform::equalsIgnoreCase(e->value, n.name))
            return n.connection;
    }
    in.fail(e->line, "Sensor must be as-instructed, rf-in-out, rf-out-only, generator or none, not \"" + e->value + "\"");
}

// The keys a [Bench] section may hold, compared without regard to case. State and CleanState are
// listed though only loadBench reads them, since buildBench checks the whole section. A new
// setting must be added here too.
const char* const kBenchKeys[] = {"Seed",   "TimeScale", "TranscriptLimit", "State",       "CleanState",
                                  "Sensor", "SensorCableLoss", "SourceDrift", "DeadAttenuatorColumn",
                                  "SensorZeroOffset", "ReceiverFault", "LoopbackFault", "DetectorFault"};

}  // namespace

std::unique_ptr<SimBench> buildBench(const IniFile& description, platform::Clock& clock)
{
    // Stands in for a missing [Bench] section: with no entries, each setting below takes its
    // default.
    static const IniFile::Section none{"Bench", 0, {}};
    const IniFile::Section* settings = description.section("Bench");
    const SectionReader bench(description, settings != nullptr ? *settings : none);
    for (const IniFile::Entry& e : bench.section().entries) {
        bool known = false;
        for (const char* key : kBenchKeys)
            known = known || platform::equalsIgnoreCase(e.key, key);
        if (!known)
            bench.fail(e.line, "unknown key \"" + e.key + "\"");
    }
    BenchOptions options;
    options.seed = static_cast<std::uint32_t>(bench.integer("Seed", options.seed));
    options.timeScale = bench.number("TimeScale", options.timeScale);
    // Looks up the entry for its line number, which relies on the default being above 0: only a
    // value written in the file can then get here.
    if (options.timeScale <= 0)
        bench.fail(bench.entry("TimeScale")->line, "TimeScale must be above 0");
    options.transcriptLimit = static_cast<std::size_t>(bench.integer("TranscriptLimit", 0));
    auto built = std::make_unique<SimBench>(clock, options);

    // The signal model belongs to the bench, so these settings can be made only after the bench is
    // constructed.
    SignalModel& model = built->signalModel();
    model.setSensorConnection(readSensor(bench));
    model.setSensorCableLossAt1GHz(bench.number("SensorCableLoss", 0));
    model.truth().driftDbPerMinute = bench.number("SourceDrift", 0);
    // Zero leaves the optional empty, so no column gets the extra 3 dB. A non-zero value can only
    // come from the file, so the entry looked up for the error exists. Columns follow
    // AttenuatorColumn: 7 is the 50 dB step and 6 the bypass.
    if (const long long dead = bench.integer("DeadAttenuatorColumn", 0); dead != 0) {
        if (dead < 1 || dead > 12)
            bench.fail(bench.entry("DeadAttenuatorColumn")->line, "DeadAttenuatorColumn must be 1 to 12");
        model.truth().deadAttenuatorColumn = static_cast<int>(dead);
    }
    model.truth().sensorZeroOffsetMw = bench.number("SensorZeroOffset", 0);
    // Sets only the size of the fault. It applies from receiverFaultAboveHz upwards, which no key
    // changes and which stays at 1.5 GHz.
    model.truth().receiverFaultDb = bench.number("ReceiverFault", 0);
    model.truth().loopbackFaultDb = bench.number("LoopbackFault", 0);
    model.truth().detectorFaultDb = bench.number("DetectorFault", 0);

    for (const IniFile::Section& section : description.sections()) {
        if (platform::equalsIgnoreCase(section.name, "Bench"))
            continue;
        const SectionReader in(description, section);
        // Looks for the resource before adding, so a repeated address is reported at the second
        // section's line.
        if (built->find(section.name) != nullptr)
            in.fail(section.line, "a second instrument at the same address");
        addInstrument(*built, in);
    }
    // A separate pass, so the whole bus is populated before the first fault is set.
    for (const IniFile::Section& section : description.sections()) {
        if (!platform::equalsIgnoreCase(section.name, "Bench"))
            addFaults(*built, SectionReader(description, section));
    }
    return built;
}

// The description is parsed once and serves both buildBench and the state settings read here.
std::unique_ptr<SimBench> loadBench(const std::filesystem::path& path, platform::Clock& clock,
                                    const std::filesystem::path& stateFolder)
{
    const IniFile description = IniFile::load(path);
    std::unique_ptr<SimBench> bench = buildBench(description, clock);
    // The default name comes from the description's own: "SimBench.ini" gives "SimBench.state".
    // Without a [Bench] section this name is used and clean stays false.
    std::string stateName = path.stem().string() + ".state";
    bool clean = false;
    if (const IniFile::Section* settings = description.section("Bench")) {
        const SectionReader in(description, *settings);
        stateName = in.text("State", stateName);
        clean = in.yesNo("CleanState", false);
    }
    // Joining paths with / drops the folder when stateName is absolute, so an absolute State is
    // used as written. The state file is attached last, when the instruments are already on the
    // bench.
    bench->useStateFile((stateFolder.empty() ? path.parent_path() : stateFolder) / stateName, clean);
    return bench;
}

}  // namespace sim
