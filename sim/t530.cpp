#include "sim/t530.h"

#include "platform/text.h"

#include <stdexcept>

namespace sim {
namespace {

// "/ide0/TAS/K3103B/A_07_20/RELEASE.CFG" names model K3103B at revision A.07.20.
bool namesApplication(const std::string& path, const InstalledTestApplication& application)
{
    // The leading slash makes the first part empty, so a full path splits into six parts: "",
    // "ide0", "TAS", the model, the revision folder and "RELEASE.CFG". The count is tested first
    // because the later tests index up to parts[5].
    const std::vector<std::string> parts = platform::split(path, '/');
    if (parts.size() != 6 || !parts[0].empty() || parts[1] != "ide0" || parts[2] != "TAS" ||
        parts[5] != "RELEASE.CFG")
        return false;
    // Folder names carry underscores where the revision has dots, so A.07.20 is compared as
    // A_07_20. The copy leaves the configured revision untouched for the queries that report it.
    std::string folder = application.revision;
    for (char& c : folder) {
        if (c == '.')
            c = '_';
    }
    return parts[3] == application.model && parts[4] == folder;
}

// Forms a quoted string reply; an empty text still gives a pair of quotes, so the reply is never
// blank.
std::string inQuotes(const std::string& text)
{
    return "\"" + text + "\"";
}

// The front panel memory's fields, as the identity rewrite names them.
constexpr const char* kFrontPanelFields[] = {"NAME",   "PART_NUMBER", "SERIAL_NUM", "FW_RANGE", "FWV:HWI",
                                             "CAL_PRESENT", "OPTION_FLAGS", "FWV:DSP", "FWV:PROT", "PIC"};

// The frequency and level commands of both sources check against these limits before anything
// changes: 10 MHz to 3 GHz, and -140 to 10 dBm.
constexpr double kSourceLowestHz = 10e6;
constexpr double kSourceHighestHz = 3e9;
constexpr double kSourceLowestDbm = -140;
constexpr double kSourceHighestDbm = 10;

}  // namespace

// The base class is built first and reads config before it is moved into config_. From then on
// only config_ may be read, and calibration_ depends on config_ being declared ahead of it in the
// class.
T530::T530(InstrumentContext context, T530Config config)
    : SimInstrument(context, config.identity, config.timing),
      config_(std::move(config)),
      calibration_(config_.calibrationFiles, config_.levelLoss, context.signalModel.truth(), config_.bbgenDelays)
{
    // activeTestApplication() indexes the list without a check of its own, so an empty list has to
    // be refused here.
    if (config_.testApplications.empty())
        throw std::invalid_argument("a T530 needs at least one installed test application");
    // If two entries share the model, the later one becomes active; if none matches, active_ keeps
    // its initial 0, the first entry.
    for (std::size_t i = 0; i < config_.testApplications.size(); ++i) {
        if (config_.testApplications[i].model == config_.activeTestApplication)
            active_ = i;
    }
    // With both indexes equal, a power cycle without a selection leaves the application as it is.
    selected_ = active_;
    dapCalibrated_ = config_.omniloop.dapCalibrated;
    // Each name is checked against the catalogue before it is marked, so a misspelt file name in
    // the settings stops the construction instead of passing unnoticed.
    for (const std::string& name : config_.omniloop.invalidCalFiles) {
        if (!calibration_.has(name))
            throw std::invalid_argument("the invalid calibration file " + name + " is not in the test set's catalogue");
        calibration_.markInvalid(name);
    }
    // Commits the contents with the invalid marks already made, so that they belong to the stored
    // data too and not just to the active data.
    calibration_.commit(calibration_.activeContents());
    frontPanel_ = {{"NAME", "FRONT PANEL"}, {"PART_NUMBER", "K3200-60310"}, {"SERIAL_NUM", "US43210987"},
                   {"FW_RANGE", "1"},       {"FWV:HWI", "2"},               {"CAL_PRESENT", "1"},
                   {"OPTION_FLAGS", "0"},   {"FWV:DSP", "1"},               {"FWV:PROT", "1"},
                   {"PIC", "99"}};
    // The signal model is given the address of calibration_, a member of this object, and so sees
    // the same calibration files that the commands change. This comes before reset(), which sets
    // the sources and the routing in that model.
    signalModel().attachTestSet(&calibration_, outOnlyPort(), source2Present());
    defineIdentityCommands();
    defineSourceCommands();
    defineCalibrationCommands();
    defineReceiverCommands();
    defineCallCommands();
    defineOmniloopCommands();
    defineDemodulationCommands();
    defineInternalCalibrationCommands();
    defineCellCommands();
    defineBurstMeasurementCommands();
    defineApplicationCommands();
    defineFrontPanelCommands();
    // Called from a constructor, this runs T530's own reset() even if a further class overrides
    // it. It comes last because it needs the signal model and the members set up above.
    reset();
}

bool T530::source2Present() const
{
    // Looks for the option number anywhere in the option text: "002 RF Source 2,003 Omniloop" has
    // it, "003 Omniloop" alone does not.
    return config_.options.find("002") != std::string::npos;
}

const InstalledTestApplication& T530::activeTestApplication() const
{
    // Reads active_, not selected_: between a selection and the next power-on the queries still
    // describe the old application.
    return config_.testApplications[active_];
}

void T530::defineIdentityCommands()
{
    define("PL13:LATCh:RFINT:EEPROM:PART_NUMBER?", 0, 0, [this](const Call&) { reply(config_.rfInterfacePart); });
    define("PL13:LATCh:RFINT:EEPROM:SERIAL_NUM?", 0, 0, [this](const Call&) { reply(config_.rfInterfaceSerial); });
    define("PL13:LATCh:RFINT:EEPROM:FWV:HWI?", 0, 0,
           [this](const Call&) { reply(std::to_string(config_.hardwareIndex)); });
    // Module 12 is the RF interface: number, name, part, serial, hardware index, firmware level.
    define("PL13:VERSion:MODule:DATA?", 1, 1, [this](const Call& c) {
        if (c.parameters.integer(0) != 12)
            throw scpi::Error(-222, "Data out of range");
        reply("12,\"RF Interface\"," + config_.rfInterfacePart + "," + config_.rfInterfaceSerial + "," +
              std::to_string(config_.hardwareIndex) + "," + std::to_string(config_.firmwareLevel));
    });
    define("PL13:VERSion:CALFile:COUNt?", 0, 0,
           [this](const Call&) { reply(std::to_string(calibration_.catalogue().size())); });
    define("PL13:VERSion:CALFile:NAME?", 1, 1, [this](const Call& c) {
        const long long index = c.parameters.integer(0);
        // The index counts from 0, so with 20 files 0 to 19 are accepted. The test is made on the
        // signed value, because a negative index cast to size_t would become a huge one.
        if (index < 0 || index >= static_cast<long long>(calibration_.catalogue().size()))
            throw scpi::Error(-222, "Data out of range");
        reply(inQuotes(calibration_.catalogue()[static_cast<std::size_t>(index)]));
    });
}

// The latches of source 2 take their settings whether the source is fitted or not (the program
// switches "the other source" off either way); without the hardware nothing comes out of it.
int T530::sourceNumber(const Call& call) const
{
    // Handlers use the result minus 1 as an index into two-element arrays, so no number but 1 or 2
    // may get through.
    const int number = call.suffix(0);
    if (number != 1 && number != 2)
        throw scpi::Error(-114, "Header suffix out of range");
    return number;
}

void T530::changeSource(const Call& call, const std::function<void(TestSetSource&)>& change)
{
    changeSource(sourceNumber(call), change);
}

void T530::changeSource(int number, const std::function<void(TestSetSource&)>& change)
{
    // The signal model takes a source's settings as a whole. The present state is therefore
    // copied, one setting is changed in the copy and the copy is written back with the current
    // time, which leaves the other settings as they were.
    TestSetSource state = signalModel().source(number);
    change(state);
    signalModel().setSource(number, state, now());
}

void T530::defineInApplication(std::string_view family, std::string_view header, std::size_t minParameters,
                               std::size_t maxParameters, Handler handler)
{
    // The family is copied into a string and the handler moved in, because the lambda outlives
    // this call and a string_view might by then point at nothing.
    define(header, minParameters, maxParameters,
           [this, family = std::string(family), handler = std::move(handler)](const Call& c) {
               // Tested at each call and not at registration, since a reboot can change the active
               // application. The name is searched for the family: "CDMA 2000 Mobile Test"
               // contains "CDMA 2000" but not "WCDMA".
               if (activeTestApplication().name.find(family) == std::string::npos)
                   throw scpi::Error(-113, "Undefined header");
               handler(c);
           });
}

void T530::defineSourceCommands()
{
    define("SYSTem:CORRection:STATe", 1, 1, [this](const Call& c) { userCorrection_ = c.parameters.boolean(0); });
    define("SYSTem:CORRection:STATe?", 0, 0, [this](const Call&) { reply(userCorrection_ ? "1" : "0"); });
    define("PL13:STATes:RFIO:RFSource:DESTination", 1, 1, [this](const Call& c) {
        const std::string destination = c.parameters.word(0);
        // A port as destination takes both sources out of the loopback; the loopback as
        // destination latches both into it.
        LoopbackLatches latches = signalModel().loopbackLatches();
        // S1S2LOOPBACK sets all three latches, S1_LOOPBACK leaves source2Path off, and a port
        // destination clears all three. In a loopback case the port routing is not touched, so the
        // earlier port remains recorded.
        const bool loopback = destination == "S1S2LOOPBACK" || destination == "S1_LOOPBACK";
        latches.source1Path = latches.loopback = loopback;
        latches.source2Path = destination == "S1S2LOOPBACK";
        if (destination == "S1S2_RFINOUT") {
            signalModel().setRouting(TestSetPort::RfInOut, now());
        } else if (destination == "S1S2_SRCOUT" || destination == "S1_SRCOUT") {
            // Both refusals throw while the latches are still changed only in the local copy, so a
            // rejected destination leaves routing and latches as they were.
            if (!outOnlyPort())
                throw scpi::Error(-241, "Hardware missing");
            signalModel().setRouting(TestSetPort::RfOutOnly, now());
        } else if (!loopback) {
            throw scpi::Error(-224, "Illegal parameter value");
        }
        signalModel().setLoopbackLatches(latches, now());
    });
    define("PL13:STATes:RFIO:RFSource:DESTination?", 0, 0, [this](const Call&) {
        // The loopback is looked at first because the routing keeps its last port meanwhile. Both
        // loopback destinations read back as S1S2LOOPBACK.
        if (signalModel().loopbackLatches().loopback && signalModel().loopbackLatches().source1Path)
            reply("S1S2LOOPBACK");
        else
            reply(signalModel().routing() == TestSetPort::RfOutOnly ? "S1S2_SRCOUT" : "S1S2_RFINOUT");
    });
    define("PL13:STATes:RFS#:FREQuency", 1, 1, [this](const Call& c) {
        const double hertz = scpi::InRange(c.parameters.number(0, scpi::Unit::Hertz), kSourceLowestHz, kSourceHighestHz);
        changeSource(c, [hertz](TestSetSource& s) { s.frequencyHz = hertz; });
        takes(10);
    });
    define("PL13:STATes:RFS#:FREQuency?", 0, 0, [this](const Call& c) {
        reply(platform::formatScientific(signalModel().source(sourceNumber(c)).frequencyHz, 8));
    });
    define("PL13:STATes:RFS#:LEVel:NORMal:AMPLitude", 1, 1, [this](const Call& c) {
        const double dbm = scpi::InRange(c.parameters.number(0, scpi::Unit::DbmPower), kSourceLowestDbm, kSourceHighestDbm);
        changeSource(c, [dbm](TestSetSource& s) { s.levelDbm = dbm; });
        takes(5);
    });
    define("PL13:STATes:RFS#:LEVel:NORMal:AMPLitude?", 0, 0, [this](const Call& c) {
        reply(platform::formatFixed(signalModel().source(sourceNumber(c)).levelDbm, 2));
    });
    define("PL13:STATes:RFS#:LEVel:NORMal:ATTenuation?", 0, 0, [this](const Call& c) {
        reply(platform::formatFixed(signalModel().attenuatorDb(sourceNumber(c)), 2));
    });
    define("PL13:STATes:RFS#:LEVel:RF", 1, 1, [this](const Call& c) {
        const bool on = c.parameters.boolean(0);
        // Remembers that the service command itself switched the source off, apart from the on
        // state in the signal model. A suffix such as 3 throws in sourceNumber() before the array
        // is written.
        serviceRfOff_[sourceNumber(c) - 1] = !on;
        changeSource(c, [on](TestSetSource& s) { s.on = on; });
    });
    define("PL13:STATes:RFS#:LEVel:RF?", 0, 0,
           [this](const Call& c) { reply(signalModel().source(sourceNumber(c)).on ? "1" : "0"); });
    define("PL13:STATes:RFS#:LEVel:SYSLoss:CALibration", 1, 1, [this](const Call& c) {
        const bool on = c.parameters.boolean(0);
        changeSource(c, [on](TestSetSource& s) { s.levelCorrection = on; });
    });
    define("PL13:STATes:RFS#:LEVel:SYSLoss:CALibration?", 0, 0,
           [this](const Call& c) { reply(signalModel().source(sourceNumber(c)).levelCorrection ? "1" : "0"); });
    define("PL13:STATes:RFS#:LEVel:MODE", 1, 1, [this](const Call& c) {
        const int number = sourceNumber(c);
        const std::string mode = c.parameters.word(0);
        if (mode != "NORM" && mode != "NORMAL")
            throw scpi::Error(-224, "Illegal parameter value");
        // The short and the long form are both kept as NORM, so the query gives one spelling
        // whichever was sent.
        levelMode_[number - 1] = "NORM";
    });
    define("PL13:STATes:RFS#:LEVel:MODE?", 0, 0, [this](const Call& c) { reply(levelMode_[sourceNumber(c) - 1]); });
    define("PL13:STATes:RFS#:DIGModulation:IQModulation", 1, 1, [this](const Call& c) {
        const bool on = c.parameters.boolean(0);
        changeSource(c, [on](TestSetSource& s) { s.iqModulation = on; });
    });
    define("PL13:STATes:RFS#:DIGModulation:IQModulation?", 0, 0,
           [this](const Call& c) { reply(signalModel().source(sourceNumber(c)).iqModulation ? "1" : "0"); });
}

void T530::defineCalibrationCommands()
{
    define("PL13:CALibration:DATE", 2, 8, [this](const Call& c) {
        // The date is sent as it stands in the data file, commas and all.
        std::string date = c.parameters.field(1);
        // The commas inside the date have split it into several parameters; they are joined again
        // from the second one on. A file name followed by 2001,5,17 gives the date "2001,5,17".
        for (std::size_t i = 2; i < c.parameters.size(); ++i)
            date += "," + c.parameters.field(i);
        calibration_.setDate(c.parameters.string(0), date);
    });
    define("PL13:CALibration:FILE:MAXimum:ROW", 2, 2, [this](const Call& c) {
        calibration_.setHighestRow(c.parameters.string(0), c.parameters.integer(1));
    });
    if (config_.answersCalFileQueries) {
        define("PL13:CALibration:DATE?", 1, 1,
               [this](const Call& c) { reply(inQuotes(calibration_.active(c.parameters.string(0)).date)); });
        define("PL13:CALibration:FILE:MAXimum:ROW?", 1, 1, [this](const Call& c) {
            const std::string name = c.parameters.string(0);
            if (!calibration_.has(name))
                throw scpi::Error(-224, "Illegal parameter value");
            // The highest row is one less than the number of rows: 5 rows answer 4. The cast to a
            // signed type comes before the subtraction, so a file without rows answers -1 and not
            // a wrapped-around number.
            reply(std::to_string(static_cast<long long>(calibration_.active(name).rows.size()) - 1));
        });
    }
    define("PL13:CALibration:BEGin", 0, 0, [this](const Call&) { calibration_.begin(); });
    define("PL13:CALibration:END", 0, 0, [this](const Call&) { calibration_.end(); });
    define("PL13:CALibration:DATA", 4, 4, [this](const Call& c) {
        calibration_.write(c.parameters.string(0), c.parameters.integer(1), c.parameters.integer(2),
                           c.parameters.number(3));
        takes(1);
    });
    define("PL13:CALibration:DATA?", 3, 3, [this](const Call& c) {
        // Full precision: a program that compares what it reads with what it wrote must see the same number.
        reply(platform::formatRoundTrip(
            calibration_.read(c.parameters.string(0), c.parameters.integer(1), c.parameters.integer(2))));
    });
    define("PL13:CALibration:STORe", 0, 0, [this](const Call&) {
        // Commits an earlier store that has already ended, whose data would otherwise be
        // overwritten by the next line. One that is still running is replaced by this store.
        finishStoreIfDue(now());
        // The snapshot is taken when the store starts, so data written while it runs are not part
        // of it.
        storing_ = calibration_.activeContents();
        storeDoneAtMs_ = startOperation(config_.storeMs);
    });
    define("SYSTem:SYNChronize?", 0, 0, [this](const Call&) {
        // No timer ends a store; its end is noticed when something asks. Without this call the
        // query would go on answering 0 after the time is up.
        finishStoreIfDue(now());
        reply(storing_ ? "0" : "1");
    });
}

void T530::finishStoreIfDue(std::int64_t atMs)
{
    // A store that ends at 14000 ms is left pending at 13999 and committed at 14000. The time is a
    // parameter because powerOn() asks about the moment the power went, not about now.
    if (!storing_ || atMs < storeDoneAtMs_)
        return;
    calibration_.commit(std::move(*storing_));
    // Moving out the contents does not empty the optional, so it must be reset, or the store would
    // still count as under way and be committed again.
    storing_.reset();
    stateChanged();
}

void T530::defineApplicationCommands()
{
    define("SYSTem:CURRent:TA:MODel?", 0, 0, [this](const Call&) { reply(inQuotes(activeTestApplication().model)); });
    define("SYSTem:APPLication?", 0, 0, [this](const Call&) { reply(inQuotes(activeTestApplication().name)); });
    define("SYSTem:APPLication:CURRent:REVision?", 0, 0,
           [this](const Call&) { reply(inQuotes(activeTestApplication().revision)); });
    define("SYSTem:APPLication:CATalog:REVision?", 1, 1, [this](const Call& c) {
        const std::string name = c.parameters.string(0);
        std::string revisions;
        for (const InstalledTestApplication& application : config_.testApplications) {
            if (application.name == name)
                revisions += (revisions.empty() ? "" : ",") + application.revision;
        }
        reply(inQuotes(revisions));
    });
    define("PL13:STATes:MISC:STATe:SELect:TA?", 1, 1, [this](const Call& c) {
        const std::string path = c.parameters.string(0);
        for (std::size_t i = 0; i < config_.testApplications.size(); ++i) {
            if (namesApplication(path, config_.testApplications[i])) {
                if (selected_ != i) {
                    selected_ = i;
                    stateChanged();
                }
                reply("0");
                return;
            }
        }
        reply("1");
    });
    define("PL13:INSTrument:SELFtest:CAL#?", 0, 0, [this](const Call& c) {
        if (c.suffix(0) != 1)
            throw scpi::Error(-114, "Header suffix out of range");
        takes(config_.selfCalMs);
        reply("+" + std::to_string(config_.selfCalResult));
    });
    define("SYSTem:CURRent:TA:REVision?", 0, 0,
           [this](const Call&) { reply(inQuotes(activeTestApplication().revision)); });
    define("SYSTem:APPLication:FORMat?", 0, 0,
           [this](const Call&) { reply(inQuotes(ApplicationFormat(activeTestApplication()))); });
    define("SYSTem:APPLication:FORMat:NAME?", 0, 0, [this](const Call&) {
        const InstalledTestApplication& application = activeTestApplication();
        reply(inQuotes(application.formatName.empty() ? ApplicationFormat(application) : application.formatName));
    });
    define("PL13:INSTrument:REBoot", 0, 0, [this](const Call&) {
        ++reboots_;
        goOffBus(config_.rebootMs);
    });
}

void T530::defineFrontPanelCommands()
{
    for (const char* field : kFrontPanelFields) {
        const std::string header = std::string("PL13:LATCh:FPAN:EEPROM:") + field;
        // The handler keeps only the pointer, which stays valid because the field names are string
        // literals.
        define(header, 1, 1, [this, field](const Call& c) {
            const std::string& value = c.parameters.field(0);
            const bool quotedValue = !value.empty() && (value.front() == '\'' || value.front() == '"');
            // Quoted values are stored as text. Others must be whole numbers and are stored in
            // plain decimal form, so 007 reads back as 7.
            frontPanel_[field] = quotedValue ? c.parameters.string(0) : std::to_string(c.parameters.integer(0));
            stateChanged();
        });
        define(header + "?", 0, 0, [this, field](const Call&) { reply(frontPanel_[field]); });
    }
}

void T530::reset()
{
    userCorrection_ = true;
    serviceRfOff_[0] = serviceRfOff_[1] = false;
    // Both sources go back to their default settings, whether or not source 2 is fitted.
    for (int number : {1, 2}) {
        levelMode_[number - 1] = "NORM";
        signalModel().setSource(number, TestSetSource{}, now());
    }
    signalModel().setRouting(TestSetPort::RfInOut, now());
    signalModel().setLoopbackLatches({}, now());
    operatingMode_ = "CW";
    cwExpectedDbm_ = digitalExpectedDbm_ = 0;
    dapResult_.reset();
    callSettings_.clear();
    ddcFormat_ = "CW";
    fddExpectedDbm_ = 0;
    awgnDbm_ = -99;
    awgnOn_ = false;
    cpowResult_.reset();
    wquResult_.reset();
    wwqResult_.clear();
    cell_ = {};
    burstMeasurements_.clear();
}

void T530::powerOn()
{
    // A store survives only if it ended before the power went.
    finishStoreIfDue(offBusSinceMs());
    storing_.reset();
    // The pending selection takes effect here, and a change of state is signalled only if it
    // really names another application.
    if (active_ != selected_) {
        active_ = selected_;
        stateChanged();
    }
    calibration_.powerOn();
    thermalNulled_ = false;
    reset();
}

StateEntries T530::saveState() const
{
    // The application it starts with: the one selected, which a restart under way (the bench closed
    // before the test set was back) or the next power-on makes the active one.
    StateEntries entries{{"ActiveApplication", config_.testApplications[selected_].model},
                         {"DapCalibrated", dapCalibrated_ ? "1" : "0"},
                         {"IqCalibrated", std::string(iqCalibrated_[0] ? "1" : "0") + (iqCalibrated_[1] ? "1" : "0")}};
    for (const auto& [field, value] : frontPanel_)
        entries.emplace_back("FrontPanel." + field, value);
    calibration_.save(entries);
    return entries;
}

void T530::loadState(const platform::IniFile::Section& section)
{
    for (const platform::IniFile::Entry& entry : section.entries) {
        if (entry.key == "ActiveApplication") {
            bool installed = false;
            for (std::size_t i = 0; i < config_.testApplications.size(); ++i) {
                if (config_.testApplications[i].model == entry.value) {
                    // Setting both indexes keeps the next power-on from switching back to the
                    // application the constructor chose.
                    active_ = selected_ = i;
                    installed = true;
                }
            }
            // The search goes by model, so a saved model that the present settings no longer list
            // is refused with its line number. Entries before it have been applied by then.
            if (!installed)
                throw std::invalid_argument("line " + std::to_string(entry.line) + ": " + entry.value +
                                            " is not installed in this test set");
        } else if (entry.key == "DapCalibrated") {
            // Only "1" counts as calibrated; any other value reads as not calibrated.
            dapCalibrated_ = entry.value == "1";
        } else if (entry.key == "IqCalibrated" && entry.value.size() == 2) {
            // A value that is not two characters long does not reach this branch and ends up
            // rejected as an unknown key.
            iqCalibrated_[0] = entry.value[0] == '1';
            iqCalibrated_[1] = entry.value[1] == '1';
        } else if (entry.key.rfind("FrontPanel.", 0) == 0) {
            // "FrontPanel." is 11 characters long, so what follows is the field name:
            // FrontPanel.FWV:DSP sets FWV:DSP. The prefix must match the one saveState() writes.
            frontPanel_[entry.key.substr(11)] = entry.value;
        } else if (entry.key.rfind("CalFile.", 0) == 0) {
            // "CalFile." is 8 characters long; the rest of the key and the value are handed to
            // calibration_ to interpret.
            calibration_.load(entry.key.substr(8), entry.value);
        } else {
            throw std::invalid_argument("line " + std::to_string(entry.line) + ": unknown key \"" + entry.key + "\"");
        }
    }
}

}  // namespace sim
