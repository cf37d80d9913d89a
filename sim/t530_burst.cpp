// The T530's own burst measurements of the signal it generates and loops back into its analyzer
// (phase and frequency error, power versus time, burst power, 8PSK modulation accuracy, CW
// power), and the cell settings they depend on: which source is on at which level, the power
// reduction of each of the two bursts, their modulation, the power the analyzer expects.
#include "platform/text.h"
#include "sim/t530.h"

#include <algorithm>
#include <cmath>

namespace sim {
namespace {

// Integrity indicators: a normal result, no signal in the measured channel, the signal over or
// under the range the analyzer was set for, the burst not found (sync), a burst timed outside
// the expected window.
constexpr int kNormal = 0;
constexpr int kNoSignal = 1;
constexpr int kOverRange = 5;
constexpr int kUnderRange = 6;
constexpr int kSyncNotFound = 11;
constexpr int kBurstTiming = 25;
// The window reaches this far on both sides of the expected power. The comparisons are strict, so
// a burst exactly 10 dB off still counts as in range.
constexpr double kRangeDb = 10.0;
// One measured burst lasts a frame.
constexpr double kFrameMs = 4.615;

// The second name does more than answer "INITiate:DONE?": it also identifies a running
// measurement, prefixes its entries in callSettings_ and looks up its integrity fault, so the uses
// must stay spelled alike.
struct MeasurementName {
    const char* mnemonic;  // as "SETup:" and "INITiate:" name it
    const char* done;      // as "INITiate:DONE?" answers
};
constexpr MeasurementName kMeasurements[] = {
    {"PFERror", "PFER"}, {"PVTime", "PVT"}, {"ETXPower", "ETXP"}, {"EMACcuracy", "EMAC"}, {"TXPower", "TXP"}};

// Used for stored settings as well as for replies. burstResults compares the stored delay with the
// text of fixed(0, 3), which works only while both go through the same formatting.
std::string fixed(double value, int decimals)
{
    return platform::formatFixed(value, decimals);
}

}  // namespace

// Draws the hidden quality of both sources, then defines commands that only record settings. The
// settings take effect when a measurement starts and burstResults reads them, so changing one
// leaves a measurement already started as it was.
void T530::defineCellCommands()
{
    // The order of these draws is part of what a seed means: adding, removing or swapping one
    // shifts the values that follow. The phase errors are not drawn and keep their defaults until
    // sourceQuality varies them.
    for (SourceQuality& q : quality_) {
        q.frequencyErrorHz = uniform(random(), -6, 6);
        q.rippleDb = uniform(random(), 0.05, 0.25);
        q.evmPercent = uniform(random(), 1.4, 2.6);
        q.originOffsetDb = uniform(random(), 39, 46);
        q.reductionErrorDb = uniform(random(), -0.08, 0.08);
    }
    define("CALL:PDTChannel:MCSCheme:EBPT", 1, 1, [this](const Call& c) {
        const std::string scheme = c.parameters.word(0);
        if (scheme.size() != 6 || scheme.rfind("MCS", 0) != 0 || scheme[3] < '1' || scheme[3] > '9')
            throw scpi::Error(-224, "Illegal parameter value");
        // Counts only while the automatic format is on; otherwise burstResults takes the manual
        // format of the measured burst.
        cell_.mcsIsEpsk = scheme[3] >= '5';  // MCS-5 to MCS-9 are 8PSK
    });
    define("CALL[:SETup]:PDTChannel:MSLot:CONFig", 1, 1, [this](const Call& c) {
        const std::string slots = c.parameters.word(0);
        if (slots != "D1U1" && slots != "D2U1" && slots != "D2U2")
            throw scpi::Error(-224, "Illegal parameter value");
        // measuredBurst reads the last character as the number of uplink slots, so any further
        // configuration accepted here must end in that digit.
        callSettings_["MSLot"] = slots;
    });
    define("CALL:PDTChannel:PREDuction:LEVel#", 1, 1, [this](const Call& c) {
        const int level = c.suffix(0);
        if (level != 1 && level != 2)
            throw scpi::Error(-114, "Header suffix out of range");
        // Kept as a positive number of dB that measuredBurstDbm subtracts. Levels 1 and 2 are
        // stored at indexes 0 and 1.
        cell_.reductionDb[level - 1] = scpi::InRange(c.parameters.number(0, scpi::Unit::Decibel), 0.0, 30.0);
    });
    define("CALL:PDTChannel:PREDuction:BURSt#", 1, 1, [this](const Call& c) {
        const int burst = c.suffix(0);
        const std::string level = c.parameters.word(0);
        if ((burst != 1 && burst != 2) || (level != "PRL1" && level != "PRL2"))
            throw scpi::Error(-224, "Illegal parameter value");
        // A burst refers to a reduction level rather than holding a value, so a later change of
        // the level moves each burst that uses it. With PRL1 chosen for both bursts, setting level
        // 1 to 10 dB reduces both by 10 dB.
        cell_.burstReduction[burst - 1] = level == "PRL1" ? 0 : 1;
    });
    define("CALL:CELL:BAND", 1, 1, [this](const Call& c) {
        const std::string band = c.parameters.word(0);
        for (const char* known : {"GSM450", "GSM480", "GSM850", "PGSM", "EGSM", "RGSM", "DCS", "PCS"}) {
            if (band == known) {
                callSettings_["BAND"] = band;
                return;
            }
        }
        throw scpi::Error(-224, "Illegal parameter value");
    });
    define("CALL:PDTChannel:ARFCn", 1, 1,
           [this](const Call& c) { callSettings_["PDTCH ARFCN"] = std::to_string(c.parameters.integer(0)); });
    define("CALL:CELL:BCH:ARFCn", 1, 1,
           [this](const Call& c) { callSettings_["BCH ARFCN"] = std::to_string(c.parameters.integer(0)); });
    define("CALL:MODulation:FORMat:CONTrol:AUTO", 1, 1, [this](const Call& c) { cell_.formatAuto = c.parameters.boolean(0); });
    define("CALL:MODulation:FORMat:MANual:BURSt#", 1, 1, [this](const Call& c) {
        const int burst = c.suffix(0);
        const std::string format = c.parameters.word(0);
        if ((burst != 1 && burst != 2) || (format != "GMSK" && format != "EPSK"))
            throw scpi::Error(-224, "Illegal parameter value");
        cell_.burstEpsk[burst - 1] = format == "EPSK";
    });
    define("CALL:TRIGger:OUTPut:FRAMe:NIDLe:STATe", 1, 1,
           [this](const Call& c) { callSettings_["NIDLE"] = c.parameters.boolean(0) ? "1" : "0"; });
    define("RFANalyzer:MANual:POWer:SELected:SELected:BURSt#", 1, 1, [this](const Call& c) {
        const int burst = c.suffix(0);
        if (burst != 1 && burst != 2)
            throw scpi::Error(-114, "Header suffix out of range");
        // The centre of the range window for this burst. It is not used for "TXP" or in the CW
        // operating mode, where cwExpectedDbm_ takes its place.
        cell_.expectedBurstDbm[burst - 1] = scpi::InRange(c.parameters.number(0, scpi::Unit::DbmPower), -70.0, 37.0);
    });
    define("RFANalyzer:MSLot:MEASurement:BURSt", 1, 1, [this](const Call& c) {
        const long long burst = c.parameters.integer(0);
        if (burst != 1 && burst != 2)
            throw scpi::Error(-222, "Data out of range");
        // Kept even while the slot configuration has one uplink slot and measuredBurst answers 1
        // regardless; it applies again once "D2U2" is set.
        cell_.measuredBurst = static_cast<int>(burst);
    });
}

void T530::defineBurstMeasurementCommands()
{
    for (const MeasurementName& m : kMeasurements) {
        const std::string setup = std::string("SETup:") + m.mnemonic;
        // The handlers below run long after this loop has ended, so they capture their own copy of
        // the name instead of a reference to it.
        const std::string name = m.done;
        define(setup + ":COUNt:STATe", 1, 1,
               [this, name](const Call& c) { callSettings_[name + " COUNT STATE"] = c.parameters.boolean(0) ? "1" : "0"; });
        define(setup + ":COUNt:NUMBer", 1, 1, [this, name](const Call& c) {
            const long long count = c.parameters.integer(0);
            // The count sets the duration of the measurement, which at 999 comes to 4631 ms. It
            // has no effect until the count state is on.
            if (count < 1 || count > 999)
                throw scpi::Error(-222, "Data out of range");
            callSettings_[name + " COUNT"] = std::to_string(count);
        });
        define(setup + ":CONTinuous", 1, 1,
               [this, name](const Call& c) { callSettings_[name + " CONTINUOUS"] = c.parameters.boolean(0) ? "1" : "0"; });
        define(setup + ":TRIGger:SOURce", 1, 1, [this, name](const Call& c) {
            const std::string source = c.parameters.word(0);
            for (const char* known : {"PROTOCOL", "PROT", "EXTERNAL", "EXT", "IMMEDIATE", "IMM", "RISE", "AUTO"}) {
                if (source == known) {
                    callSettings_[name + " TRIGGER"] = source;
                    return;
                }
            }
            throw scpi::Error(-224, "Illegal parameter value");
        });
        define(setup + ":TRIGger:DELay", 1, 1, [this, name](const Call& c) {
            // Stored as text in milliseconds: 0.0005 s becomes "0.500". For "PVT" a stored "0.000"
            // makes burstResults report the timing indicator, while a delay that was never set
            // does not match that text.
            callSettings_[name + " DELAY"] =
                fixed(scpi::InRange(c.parameters.number(0, scpi::Unit::Seconds), -0.01, 0.01) * 1000.0, 3);
        });
        define(std::string("INITiate:") + m.mnemonic + "[:ON]", 0, 0, [this, name](const Call&) { startBurstMeasurement(name); });
        // Drops the results along with the measurement: a later fetch fails with -230, and
        // "INITiate:DONE?" no longer names it.
        define(std::string("INITiate:") + m.mnemonic + ":OFF", 0, 0, [this, name](const Call&) {
            std::erase_if(burstMeasurements_, [&name](const BurstMeasurement& b) { return b.name == name; });
        });
    }
    define("SETup:ETXPower:SPECial", 1, 1,
           [this](const Call& c) { callSettings_["ETXP SPECIAL"] = std::to_string(c.parameters.integer(0)); });
    // The custom mask of power versus time, pairs of a time and a level relative to the burst.
    const auto mask = [this](const char* key) {
        // Builds a handler for one mask. Capturing the bare pointer is enough because the keys
        // passed below are string literals, which live as long as the program.
        return [this, key](const Call& c) {
            if (c.parameters.size() % 2 != 0)
                throw scpi::Error(-109, "Missing parameter");
            // The numbers are read as a time and a level, then dropped; burstResults does not use
            // the mask. The limits of 2 and 16 parameters below allow one to eight pairs.
            for (std::size_t i = 0; i < c.parameters.size(); i += 2) {
                c.parameters.number(i, scpi::Unit::Seconds);
                c.parameters.number(i + 1, scpi::Unit::Decibel);
            }
            callSettings_[key] = c.parameters.field(0);
        };
    };
    define("SETup:PVTime:CUSTom#:MASK:UPPer", 2, 16, mask("PVT UPPER MASK"));
    define("SETup:PVTime:CUSTom#:MASK:LOWer", 2, 16, mask("PVT LOWER MASK"));
    define("SETup:PVTime:BURSt#:MASK", 1, 1, [this](const Call& c) {
        const std::string which = c.parameters.word(0);
        if (which.rfind("CUSTOM", 0) != 0 && which != "STANDARD")
            throw scpi::Error(-224, "Illegal parameter value");
        callSettings_["PVT BURST" + std::to_string(c.suffix(0)) + " MASK"] = which;
    });

    // A done measurement is told once, in the order the measurements ended.
    define("INITiate:DONE?", 0, 0, [this](const Call&) {
        // Finds the earliest end among measurements that are over and not yet told. On equal end
        // times the strict comparison keeps the one started first, since new ones are appended.
        BurstMeasurement* first = nullptr;
        for (BurstMeasurement& m : burstMeasurements_) {
            if (!m.reported && m.doneAtMs <= now() && (first == nullptr || m.doneAtMs < first->doneAtMs))
                first = &m;
        }
        if (first == nullptr) {
            reply("NONE");
            return;
        }
        // Only the announcement is used up; the entry stays, so its results can still be fetched.
        first->reported = true;
        reply(first->name);
    });
    // Marks running measurements too, so their end will not be announced, though their results
    // remain available to a fetch.
    define("INITiate:DONE:CLEar", 0, 0, [this](const Call&) {
        for (BurstMeasurement& m : burstMeasurements_)
            m.reported = true;
    });

    struct Fetch {
        const char* header;
        const char* measurement;
        const char* result;
    };
    // Each result key here must be one that burstResults fills, because the handler looks it up
    // with at(), which throws on an unknown key.
    constexpr Fetch kFetches[] = {
        {"FETCh:PFERror:FERRor:WORSt?", "PFER", "FERR"},   {"FETCh:PFERror:RMS:MAXimum?", "PFER", "RMS"},
        {"FETCh:PFERror:PEAK:MAXimum?", "PFER", "PEAK"},   {"FETCh:PFERror:INTegrity?", "PFER", "INT"},
        {"FETCh:PVTime:MASK:UPPer?", "PVT", "UPPER"},      {"FETCh:PVTime:MASK:LOWer?", "PVT", "LOWER"},
        {"FETCh:PVTime:INTegrity?", "PVT", "INT"},         {"FETCh:ETXPower:POWer?", "ETXP", "POWER"},
        {"FETCh:ETXPower:INTegrity?", "ETXP", "INT"},      {"FETCh:EMACcuracy:FERRor:WORSt?", "EMAC", "FERR"},
        {"FETCh:EMACcuracy:EVM:RMS?", "EMAC", "EVM"},      {"FETCh:EMACcuracy:OOFFset?", "EMAC", "OOFFSET"},
        {"FETCh:EMACcuracy:INTegrity?", "EMAC", "INT"},    {"FETCh:TXPower:POWer?", "TXP", "POWER"},
        {"FETCh:TXPower:INTegrity?", "TXP", "INT"},
    };
    for (const Fetch& f : kFetches) {
        const std::string measurement = f.measurement;
        const std::string result = f.result;
        define(f.header, 0, 0, [this, measurement, result](const Call&) {
            // At most one entry can match, since starting a measurement first removes the earlier
            // one of the same name.
            const auto found = std::find_if(burstMeasurements_.begin(), burstMeasurements_.end(),
                                            [&measurement](const BurstMeasurement& m) { return m.name == measurement; });
            if (found == burstMeasurements_.end())
                throw scpi::Error(-230, "Data corrupt or stale");
            // A fetch waits for the measurement to end, as the instrument's fetch does.
            replyAt(found->results.at(result), std::max(now(), found->doneAtMs));
        });
    }
}

int T530::measuredBurst() const
{
    // With one uplink slot there is only the first burst to measure, whichever the multislot
    // setting names.
    const auto slots = callSettings_.find("MSLot");
    const bool oneUplinkSlot = slots != callSettings_.end() && slots->second.back() == '1';
    return oneUplinkSlot ? 1 : cell_.measuredBurst;
}

// Gives no value when the source does not reach the analyzer or lies more than 0.5 MHz from the
// measurement frequency; burstResults then tries the other source or reports no signal.
std::optional<double> T530::measuredBurstDbm(int source)
{
    const std::optional<SignalModel::Signal> signal = signalModel().sourceAtAnalyzer(source, now());
    if (!signal || std::fabs(signal->frequencyHz - measurementFrequencyHz_) > kTuningToleranceHz)
        return std::nullopt;
    double dbm = signal->dbm;
    if (source == 1 && operatingMode_ != "CW") {
        // The bursts of source 1 are reduced digitally from the cell level.
        const int burst = measuredBurst() - 1;
        // The reduction error is given per 10 dB and so grows with the reduction. With 20 dB set
        // and an error of 0.08 dB, the burst drops by 20 * 1.008 = 20.16 dB.
        const double reduction = cell_.reductionDb[cell_.burstReduction[burst]];
        dbm -= reduction * (1.0 + quality_[0].reductionErrorDb / 10.0);
    }
    return dbm;
}

T530::SourceQuality T530::sourceQuality(int source, double frequencyHz) const
{
    const BenchTruth& truth = signalModel().truth();
    const auto varied = [&truth, frequencyHz, source](Varied quantity, double low, double high) {
        return truth.varied(quantity, frequencyHz, low, high, source);
    };
    // Works on a copy, so the drawn values stay fixed and variations do not pile up from call to
    // call. The reduction error is passed on as drawn.
    SourceQuality q = quality_[source == 2 ? 1 : 0];
    q.frequencyErrorHz += varied(Varied::BurstFrequencyError, -3, 3);
    // Ripple and error vector only better than drawn: what was drawn is the worst a healthy source shows.
    q.rippleDb += varied(Varied::BurstRipple, -0.04, 0);
    q.evmPercent += varied(Varied::BurstEvm, -0.3, 0);
    q.originOffsetDb += varied(Varied::BurstOriginOffset, -1.5, 1.5);
    q.rmsPhaseErrorDeg += varied(Varied::BurstRmsPhaseError, -0.06, 0.06);
    q.peakPhaseErrorDeg += varied(Varied::BurstPeakPhaseError, -0.2, 0.2);
    return q;
}

void T530::startBurstMeasurement(const std::string& name)
{
    // A restart replaces the earlier run, including results not yet fetched or announced.
    std::erase_if(burstMeasurements_, [&name](const BurstMeasurement& b) { return b.name == name; });
    const std::string countText = callSettings_.count(name + " COUNT") != 0 ? callSettings_[name + " COUNT"] : "1";
    const bool counted = callSettings_[name + " COUNT STATE"] == "1";
    const long long count = counted ? std::stoll(countText) : 1;
    // The results are settled here, at the start; the end time only decides when they are
    // announced and handed out.
    BurstMeasurement measurement{name, 0, false, burstResults(name)};
    // A count of 10 takes 46.15 ms, rounded up to 47, plus a fixed 20 ms: 67 ms. A single burst
    // takes 25 ms.
    measurement.doneAtMs = startOperation(static_cast<std::int64_t>(std::ceil(static_cast<double>(count) * kFrameMs)) + 20);
    burstMeasurements_.push_back(std::move(measurement));
}

// Fills the same set of results whichever measurement is named; the fetch commands pick those that
// belong to it. The name affects only the expected power and the integrity.
std::map<std::string, std::string> T530::burstResults(const std::string& name)
{
    const BurstQualityConfig& faults = config_.burstQuality;
    std::map<std::string, std::string> results;
    // Which source the analyzer sees, and where its power stands against what it expects.
    int source = 1;
    // Source 1 wins if both are in tune; source 2 is measured only when source 1 gives no level.
    std::optional<double> dbm = measuredBurstDbm(1);
    if (!dbm) {
        source = 2;
        dbm = measuredBurstDbm(2);
    }
    const double expected =
        name == "TXP" || operatingMode_ == "CW" ? cwExpectedDbm_ : cell_.expectedBurstDbm[measuredBurst() - 1];
    // The first condition that holds decides, so a power out of range hides a lost sync, and a
    // lost sync hides a timing fault. With -10 dBm expected, levels from -20 to 0 dBm pass the
    // range tests.
    int integrity = kNormal;
    if (!dbm)
        integrity = kNoSignal;
    else if (*dbm > expected + kRangeDb)
        integrity = kOverRange;
    else if (*dbm < expected - kRangeDb)
        integrity = kUnderRange;
    else if (source == 2 && name != "TXP" && faults.source2SyncLosses && signalModel().gaussian(1.0) > 0.5)
        integrity = kSyncNotFound;  // the second source's bursts are found by the protocol only now and then
    else if (name == "PVT" && callSettings_["PVT DELAY"] == fixed(0, 3))
        integrity = kBurstTiming;
    // A configured fault replaces whatever was found above, even no signal, and so also decides
    // whether values or kNoReading are reported.
    if (const auto fault = faults.integrityFaults.find(name); fault != faults.integrityFaults.end())
        integrity = fault->second;
    results["INT"] = std::to_string(integrity);
    const bool measured = integrity == kNormal || integrity == kBurstTiming || integrity == kSyncNotFound;
    const SourceQuality q = sourceQuality(source, signalModel().source(source).frequencyHz);
    const bool epsk = cell_.formatAuto ? cell_.mcsIsEpsk : cell_.burstEpsk[measuredBurst() - 1];
    const auto value = [measured](double v, int decimals) { return measured ? fixed(v, decimals) : std::string(kNoReading); };
    // One draw serves all the results of a measurement, so their deviations move together.
    const double noise = signalModel().gaussian(1.0);
    results["FERR"] = value(q.frequencyErrorHz + 2.0 * noise, 2);
    results["RMS"] = value(q.rmsPhaseErrorDeg + 0.05 * std::fabs(noise), 3);
    // The sign follows the noise while the size only grows with it: a noise of -0.5 on a peak of
    // 1.6 gives -1.700.
    results["PEAK"] = value((noise < 0 ? -1 : 1) * (q.peakPhaseErrorDeg + 0.2 * std::fabs(noise)), 3);
    const double ripple = q.rippleDb + faults.flatnessFaultDb;
    // Both mask results shrink as the ripple grows and turn negative beyond 1 dB. A ripple of 0.2
    // with a noise of 0.5 gives 0.805 here and 0.800 for the lower one.
    results["UPPER"] = value(1.0 - ripple + 0.01 * std::fabs(noise), 3);
    results["LOWER"] = value(1.0 - ripple, 3);
    // Added to the reported power only, after the range tests, so this fault cannot change the
    // integrity.
    const double epskOffset = epsk ? faults.epskPowerFaultDb : 0.0;
    // The level can be missing here and still be reported when a configured integrity fault counts
    // as measured; 0 dBm then stands in for it.
    results["POWER"] = value(dbm.value_or(0) + epskOffset + 0.01 * noise, 3);
    results["EVM"] = value(q.evmPercent + faults.evmFaultPercent + 0.05 * std::fabs(noise), 3);
    // The offset is held as a positive distance below the carrier and reported negative. A fault
    // brings it closer: 42 dB with a fault of 10 reads about -32.
    results["OOFFSET"] = value(-(q.originOffsetDb - faults.originOffsetFaultDb) + 0.3 * noise, 2);
    return results;
}

}  // namespace sim
