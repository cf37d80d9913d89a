/*
 * Runs a compiled script against the power meter, signal generator and test set, and turns the
 * replies into judged rows, counts, a log entry and a record for each pass. Run brackets runPasses
 * with the tally; runPasses calls RunTest, which feeds statements to execute, and queries go on to
 * measure. Buttons act through the shared controls and the abort flag, which are read between
 * statements and in the pause loop. Each pass is summed up once, either by runPasses or by
 * holdWhilePaused when the user aborts during a hold, and summaryWritten_ tells the two apart.
 */
#include "powermeter/pm_run.h"

#include "instrument/chan_data.h"
#include "platform/locale_info.h"
#include "platform/program_end.h"
#include "platform/text.h"
#include "platform/text_file.h"
#include "powermeter/generator_output.h"
#include "powermeter/pm_report.h"
#include "powermeter/prepare_instruments.h"
#include "powermeter/script_choice.h"
#include "results/record_files.h"
#include "results/run_recording.h"
#include "shell/run_instruments.h"

#include <cstdio>

namespace powermeter {
namespace {

using instrument::kPowerMeter;
using instrument::kSignalGenerator;
using instrument::kTestSet;

// measure compares a query with these texts as a whole, so another spelling or letter case does
// not match. This one has its reading in the first comma-separated field of the reply, those in
// the list below in the second.
constexpr const char* kTestSetFirstField = "pl13:stat:ivol:volt:auto? rfi_null_err,dc";
constexpr const char* kTestSetSecondField[] = {"read:dap?", "read:wtp?", "read:txp?", "read:atxp?"};
// Passing this size brings up a notice after each logged pass; nothing is cut from the log.
constexpr std::size_t kLogTextLimit = 30000;

std::string timeText(const std::tm& local)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour % 100, local.tm_min % 100, local.tm_sec % 100);
    return text;
}

bool isSecondFieldQuery(const std::string& query)
{
    for (const char* known : kTestSetSecondField) {
        if (query == known)
            return true;
    }
    return false;
}

}  // namespace

// tally_ takes its flag from the member services_, since the parameter has been moved from by
// then. This needs services_ to stay declared before tally_ in the class, because members are
// initialised in declaration order.
PowerMeterRun::PowerMeterRun(PmRunServices services, PmRunView& view, RunControls& controls)
    : services_(std::move(services)),
      view_(view),
      controls_(controls),
      tally_(results::RunKind::PowerMeterVerification, services_.flags.RunEnds)
{
}

std::string PowerMeterRun::reportText() const
{
    std::string text;
    // Line ends go between entries, with none after the last. runPasses adds an empty entry before
    // printing, which gives the printed text its closing line end.
    for (std::size_t i = 0; i < report_.size(); ++i)
        text += report_[i] + (i + 1 < report_.size() ? "\r\n" : "");
    return text;
}

void PowerMeterRun::show()
{
    view_.showReport(report_);
}

int PowerMeterRun::instrumentNumber(const std::string& key) const
{
    return key == "pm" ? kPowerMeter : key == "sg" ? kSignalGenerator : kTestSet;
}

std::string PowerMeterRun::activeFormat()
{
    return services_.gpib.Query(kTestSet, "syst:appl:form:name?");
}

std::optional<CompiledScript> PowerMeterRun::CompileScript()
{
    // Every failure below leaves through here, so the user sees a message and the source status
    // becomes "FAIL" before the empty result goes back.
    const auto fail = [this](const std::string& title, const std::string& text) {
        services_.prompter.tell(title, text);
        services_.flags.SourceVerifyStatus = "FAIL";
        return std::nullopt;
    };
    const std::string extractError = "An error was made while trying to extract the script from its file.";
    instrument::clsChanData channels;
    if (!channels.GetFreqInfo(services_.programFolder, services_.record.RFIntPartNumber))
        return fail("Notification", extractError + "\r\n\r\n" + channels.Error());
    // The format query is handed over as a callable, so the test set is asked for it when
    // ScriptFileName calls it and not beforehand.
    const std::optional<std::string> name =
        ScriptFileName(services_.record.InstrModel[kTestSet], [this] { return activeFormat(); });
    if (!name)
        return fail("Notification", extractError + "\r\n\r\nNo script belongs to the test application \"" +
                                        services_.record.InstrModel[kTestSet] + "\".");
    const std::filesystem::path file = services_.programFolder / "Scripts" / *name;
    std::string text;
    if (!platform::ReadWholeFile(file, &text))
        return fail("Notification", extractError + "\r\n\r\n" + file.string() + " cannot be opened.");
    CompileResult result = powermeter::CompileScript(text, file.string(), {channels.Frequency(), channels.Lim()});
    if (result.error)
        return fail(result.error->title, result.error->text);
    return std::move(result.script);
}

PowerMeterRun::RunEnd PowerMeterRun::Run()
{
    // begin and end must enclose all the passes, since runPasses reports early ends and saved
    // files to the tally in between. The empty run end clears the previous run's words from the
    // view.
    tally_.begin();
    view_.showRunEnd(std::nullopt);
    const RunEnd end = runPasses();
    tally_.end();
    view_.showRunEnd(tally_.ended());
    return end;
}

void PowerMeterRun::ReportSaved(const std::filesystem::path& file)
{
    tally_.reportSaved(file);
    view_.showRunEnd(tally_.ended());
}

PowerMeterRun::RunEnd PowerMeterRun::runPasses()
{
    shell::RunFlags& flags = services_.flags;
    runningMeasurements_ = 0;
    runningFailures_ = 0;
    view_.setCounts(0, 0);
    view_.setStatus(4);
    flags.AbortRequested = false;
    controls_.paused = false;  // a pause asked for after the last run ended is no part of this one
    if (!beginRecords()) {
        flags.PowerMeterVerifyStatus = "FAIL";
        tally_.endedShort("ABORTED", results::kStoppedOverAStandard);
        view_.setStatus(0);
        stopTestSettings();
        return RunEnd::Stopped;
    }
    for (int pass = 1;; ++pass) {
        if (controls_.loop)
            view_.showLoopPass(pass);
        summaryWritten_ = false;
        // RunTest can also be left by the ProgramEnd that thermalNull throws, which skips the
        // generatorOff and passSummary below. The second function is the closing step for that:
        // output off, and the record saved as "INCOMPLETE".
        const PassEnd end = platform::WithLastStep([&] { return RunTest(pass); }, [&] {
            generatorOff();
            saveRecord("INCOMPLETE");
        });
        generatorOff();
        // A pass that did not run to its end verified nothing: no hand-over, no pass anywhere.
        if (end == PassEnd::Aborted || end == PassEnd::ScriptFailed)
            flags.PowerMeterVerifyStatus = "FAIL";
        if (end == PassEnd::ScriptFailed) {
            tally_.endedShort("INCOMPLETE", "The script could not be read.");
            return RunEnd::ScriptFailed;
        }
        // holdWhilePaused has already written the summary and stopped the window. Going on would
        // log the pass a second time, with counts already reset to zero.
        if (summaryWritten_)  // aborted while held: the run ended there
            return RunEnd::Stopped;
        passSummary();
        if (controls_.printAll) {
            report_.emplace_back();
            view_.printReport(reportText());
        }
        if (controls_.saveAll) {
            if (const std::optional<std::filesystem::path> file = view_.saveReport(reportText()))
                tally_.reportSaved(*file);
        }
        if (!flags.AbortRequested)
            services_.clock.waitMs(2000);
        // Worked out before stopTestSettings, which clears the loop option. An "end" statement
        // stops the run even with the loop on, whereas a pass that merely runs out of lines, or
        // ends on an invalid measurement, is repeated.
        const bool anotherPass = controls_.loop && end != PassEnd::EndStatement;
        if (flags.AbortRequested) {
            // Stopped before the pass that would have followed: the run was cut short.
            if (anotherPass)
                tally_.endedShort("ABORTED");
            view_.setStatus(2);
            stopTestSettings();
            return RunEnd::Stopped;
        }
        if (anotherPass)
            continue;
        view_.setStatusCaption("Done with test.");
        view_.setStatus(1);
        stopTestSettings();
        return RunEnd::Stopped;
    }
}

PowerMeterRun::PassEnd PowerMeterRun::RunTest(int pass)
{
    report_.clear();
    const std::tm now = services_.localTime();
    report_ = ReportHeader(services_.record, services_.flags.TestComments, platform::ShortDate(now, services_.locale),
                           timeText(now));
    show();
    std::optional<CompiledScript> script = CompileScript();
    if (!script)
        return PassEnd::ScriptFailed;
    compiled_ = std::move(*script);
    // The status starts at "PASS" and is only lowered while the statements run, so one failure
    // marks the whole pass however many good rows follow.
    services_.flags.PowerMeterVerifyStatus = "PASS";
    // Each pass works on its own copy of the run's record, so points from one pass do not show up
    // in the next. Without a run record, passRecord_ stays empty and recordPoint and saveRecord do
    // nothing.
    if (runRecord_) {
        passRecord_ = runRecord_;
        passRecord_->started = results::RecordTimeStamp(now);
    }
    passIncomplete_ = false;
    recordGroup_.clear();
    // execute gets the index by reference: measure moves it to the last line it has used, and the
    // increment here then steps to the next statement.
    for (std::size_t index = 1; index < compiled_.size(); ++index) {
        // Pause takes hold between statements.
        if (!holdWhilePaused())
            return PassEnd::Aborted;
        view_.setStatus(4);
        // An abort seen here has no summary yet. summaryWritten_ is still false, so runPasses
        // writes it after this return.
        if (services_.flags.AbortRequested) {
            view_.setStatus(0);
            stopTestSettings();
            return PassEnd::Aborted;
        }
        const Step step = execute(index, pass);
        show();
        if (step == Step::Aborted)
            return PassEnd::Aborted;
        if (step == Step::EndPass)
            return PassEnd::Completed;
        if (step == Step::EndRun)
            return PassEnd::EndStatement;
    }
    return PassEnd::Completed;
}

PowerMeterRun::Step PowerMeterRun::execute(std::size_t& index, int pass)
{
    const std::string& line = compiled_.lines[index];
    const std::string key = platform::GetKey(line);
    const std::string value = platform::GetValue(line);
    // A line without a key is a pause in the script: it sets the same control as the Pause button
    // and waits for the user to resume or abort.
    if (key.empty()) {
        controls_.paused = true;
        return holdWhilePaused() ? Step::Next : Step::Aborted;
    }
    if (key == "end")
        return Step::EndRun;
    if (key == "calthermnull") {
        thermalNull();
    } else if (key == "pic") {
        view_.showSetupPicture(services_.programFolder / "Setups" / (value + ".bmp"));
    } else if (key == "msg") {
        // Setup messages appear in the first pass alone, so a looping run does not stop for them
        // again.
        if (pass == 1) {
            std::string text = value;
            // Each "~" becomes a blank line. The search resumes 4 characters on, past the inserted
            // text: in "A~B" the mark is at 1, "B" moves to 5, and the next search starts there.
            for (std::size_t at = text.find('~'); at != std::string::npos; at = text.find('~', at + 4))
                text.replace(at, 1, "\r\n\r\n");
            if (!view_.showSetupMessage(text)) {
                // The statement still returns Next. The flag ends the pass at the check before the
                // following statement, or in runPasses when this was the last line.
                services_.flags.AbortRequested = true;
                services_.flags.PowerMeterVerifyStatus = "FAIL";
                view_.reinitialise();
            }
        }
    } else if (key == "title") {
        report_.push_back(value);
        recordGroup_ = platform::trim(value);
    } else if (key == "pm" || key == "sg" || key == "ts") {
        const int instrument = instrumentNumber(key);
        services_.record.CurrentInstr = instrument;
        if (value.find('?') == std::string::npos) {
            services_.clock.pumpEvents();
            services_.gpib.cmd(instrument, value);
            if (instrument == kSignalGenerator) {
                // A command that does not concern the output leaves the remembered state alone;
                // generatorOff relies on that state at the end of the pass.
                generatorOn_ = SwitchesOutput(value).value_or(generatorOn_);
                if (const std::optional<double> mhz = SetsFrequencyMHz(value))
                    generatorMHz_ = mhz;
            }
        } else if (value.find("opc?") != std::string::npos) {
            // Asks again for as long as the reply contains a "0", handling window events between
            // queries. An empty reply contains none and so ends the wait as well.
            while (services_.gpib.Query(instrument, value).find('0') != std::string::npos)
                services_.clock.pumpEvents();
        } else {
            return measure(index, instrument, value);
        }
    }
    return Step::Next;
}

PowerMeterRun::Step PowerMeterRun::measure(std::size_t& index, int instrument, const std::string& query)
{
    const std::string reply = services_.gpib.Query(instrument, query);
    if (reply.empty())
        return invalidMeasurement();
    const std::vector<std::string> fields = platform::split(reply, ',');
    std::optional<std::string> field;
    if (instrument == kPowerMeter)
        field = fields.front();
    else if (instrument == kTestSet && query == kTestSetFirstField)
        field = fields.front();
    else if (instrument == kTestSet && isSecondFieldQuery(query) && fields.size() > 1)
        field = fields[1];
    else if (instrument == kTestSet && isSecondFieldQuery(query))
        return invalidMeasurement();
    // A query that matched none of the cases above leaves field empty, and reading_ keeps its
    // earlier value.
    if (field) {
        // A reading that is no number is never taken as 0.
        const std::optional<double> value = platform::parseDecimal(*field);
        if (!value) {
            services_.prompter.tell("Notification", "The reply \"" + reply + "\" to \"" + query + "\" holds no reading.");
            return invalidMeasurement();
        }
        reading_ = *value;
    }

    // The line after the query may be a modifier, which shifts the rest by one. For a query at 10
    // without one, the limits are at 12 and 13, the unit at 14 and the name at 15; with "ref" or
    // "calc" at 11 they are at 13 to 16. The compiled script must hold all these lines, and index
    // ends on the name.
    std::size_t next = index + 1;
    const std::string modifier = platform::GetKey(compiled_.lines[next]);
    if (modifier == "ref") {
        reference_ = reading_;
        referenceFromMeter_ = instrument == kPowerMeter;
        ++next;
    } else if (modifier == "calc") {
        // Turns the reading into its difference from the last "ref" reading plus a fixed 0.04:
        // with a reference of 10.00, a reading of 9.90 becomes -0.06. The limits, the row and the
        // record then use this difference.
        reading_ = reading_ - reference_ + 0.04;
        ++next;
    }
    MeasurementRow row;
    row.lower = ReadLimit(platform::GetValue(compiled_.lines[next + 1]));
    row.upper = ReadLimit(platform::GetValue(compiled_.lines[next + 2]));
    row.unit = platform::GetValue(compiled_.lines[next + 3]);
    row.name = platform::GetValue(compiled_.lines[next + 4]);
    row.reading = ReadingText(reading_, services_.locale);
    row.failed = Fails(row.lower, row.upper, reading_);
    index = next + 4;

    // The pass counts feed the summary and verdict, while the running counts are what the window
    // shows across looped passes. Both must move together here and in invalidMeasurement.
    ++passMeasurements_;
    ++runningMeasurements_;
    if (row.failed) {
        services_.flags.PowerMeterVerifyStatus = "FAIL";
        ++passFailures_;
        ++runningFailures_;
    }
    view_.setCounts(runningMeasurements_, runningFailures_);
    if (ReportsRow(row))
        report_.push_back(MeasurementLine(row, platform::GetLocaleText(services_.locale, platform::kLocaleDecimalSeparator)));
    // The judged quantity is the test set's reading less the meter's: it carries the sensor's
    // uncertainty, which the reference row itself is only a sanity check of.
    const bool againstSensor = modifier == "calc" && referenceFromMeter_;
    recordPoint({"", row.name, generatorMHz_, {}, reading_, {}, row.lower.value, row.upper.value, row.unit,
                 row.failed ? "FAIL" : "PASS", againstSensor, {againstSensor ? reference_ : reading_},
                 kPrintedDecimals});
    show();
    // The hold comes after show, so the failed row is already on view while the user decides.
    if (row.failed && controls_.stopOnFailure) {
        controls_.paused = true;
        if (!holdWhilePaused())
            return Step::Aborted;
    }
    return Step::Next;
}

void PowerMeterRun::generatorOff()
{
    // This makes repeated calls harmless, and a script that left the output off causes no command
    // at all.
    if (!generatorOn_)
        return;
    services_.gpib.cmd(kSignalGenerator, "outp:stat off");
    generatorOn_ = false;
}

// Counts a missing or unreadable reading as both a measurement and a failure, adds its line to the
// report, and ends the pass at once. passIncomplete_ makes the verdict "INCOMPLETE" instead of
// "FAIL". Since RunTest reports the pass as Completed, a looping run still goes on to the next
// one.
PowerMeterRun::Step PowerMeterRun::invalidMeasurement()
{
    ++passMeasurements_;
    ++runningMeasurements_;
    ++passFailures_;
    ++runningFailures_;
    view_.setCounts(runningMeasurements_, runningFailures_);
    report_.push_back(InvalidMeasurementLine());
    recordPoint({"", "Measurement invalid", {}, {}, {}, {}, {}, {}, "", "FAIL", false, {}});
    passIncomplete_ = true;
    services_.flags.PowerMeterVerifyStatus = "FAIL";
    view_.setStatus(6);
    return Step::EndPass;
}

void PowerMeterRun::thermalNull()
{
    instrument::clsGPIB& gpib = services_.gpib;
    const std::string application = platform::mid(gpib.Query(kTestSet, "syst:curr:ta:mod?"), 2, 6);
    const std::optional<double> revision = platform::parseDecimal(platform::mid(gpib.Query(kTestSet, "syst:curr:ta:rev?"), 4, 5));
    // A revision that does not parse as a number skips the adjustment, just as an application that
    // does not need it does.
    if (!revision || !ThermalNullNeeded(application, *revision))
        return;
    view_.showThermalNullWindow(true);
    const std::string reply = gpib.LongQuery(kTestSet, "SYST:INST:THER:POW:NULL:ADJ?", 120000, services_.clock,
                                                "The test set is adjusting its thermal detector's null");
    // Hidden before the reply is examined, so the window is gone when the failure message appears
    // and the exception leaves this method.
    view_.showThermalNullWindow(false);
    if (reply.empty()) {
        const std::string text = "RFIO Thermal Detector Null Cal was UN-Successful. Ending the program.";
        services_.prompter.tell({}, text);
        throw platform::ProgramEnd(text);
    }
}

bool PowerMeterRun::holdWhilePaused()
{
    if (!controls_.paused)
        return true;
    held_ = true;
    view_.showPaused(true);
    view_.setCounts(runningMeasurements_, runningFailures_);
    view_.setStatus(3);
    // Waiting through the clock has to let the button handlers run, since PauseClicked or Abort is
    // what clears paused and ends this loop.
    while (controls_.paused)
        services_.clock.waitMs(100);
    held_ = false;
    view_.showPaused(false);
    view_.setStatus(4);
    if (!services_.flags.AbortRequested)
        return true;
    view_.setStatus(6);
    // The summary must come before stopTestSettings: it reads the loop option to decide whether
    // the running counts are kept, and stopTestSettings clears that option.
    passSummary();
    stopTestSettings();
    summaryWritten_ = true;
    return false;
}

void PowerMeterRun::LoopToggled()
{
    // Earlier passes drop out of the running counts. If 20 measurements came from finished passes
    // and 4 from this one, the window goes from 24 to 4.
    runningMeasurements_ = passMeasurements_;
    runningFailures_ = passFailures_;
    view_.setCounts(runningMeasurements_, runningFailures_);
}

void PowerMeterRun::PauseClicked()
{
    controls_.paused = !controls_.paused;
    if (held_)
        return;  // Resume: the hold lets go and shows the running state itself
    // The run holds only at its next statement or wait: until then it says so.
    if (controls_.paused) {
        view_.setStatusCaption("Pausing...");
        view_.setStatus(5);
    } else {
        view_.setStatus(4);
    }
}

void PowerMeterRun::Abort()
{
    // The flag is set before the pause is released, so the hold loop finds it on leaving and ends
    // the run instead of resuming. A run that is not held notices it before its next statement.
    services_.flags.AbortRequested = true;
    controls_.paused = false;
}

void PowerMeterRun::passSummary()
{
    PassFailLog& log = services_.log;
    if (log.LogOn()) {
        const std::tm now = services_.localTime();
        // A pass the user ended early (Back, Abort) verified nothing: it is no pass.
        const bool passed = passFailures_ == 0 && services_.flags.PowerMeterVerifyStatus == "PASS" &&
                            !services_.flags.AbortRequested;
        const platform::WriteResult written =
            log.LogSummary(services_.record.InstrModel[kTestSet], services_.record.InstrSerial[kTestSet], passed,
                           platform::ShortDate(now, services_.locale), timeText(now));
        if (log.LogText().size() > kLogTextLimit)
            services_.prompter.tell("Notification",
                                    std::string("The logged text is getting too long. If you must save the logged "
                                                "results, ") +
                                        "rename the file DataLog.txt; a new DataLog.txt file will be generated. " +
                                        "Or you can clear the logged text.");
        view_.showLog(log.LogText());
        if (!written)
            services_.prompter.tell("Notification", written.error + ". The verification result is still shown and "
                                                                    "can be saved.");
    }
    for (const std::string& line : SummaryLines(passMeasurements_, passFailures_))
        report_.push_back(line);
    // The order sets the precedence: an abort outranks a missing reading, which outranks a
    // failure. "PASS" needs both a zero failure count and a status that nothing has lowered.
    const char* verdict = services_.flags.AbortRequested ? "ABORTED"
                          : passIncomplete_             ? "INCOMPLETE"
                          : passFailures_ == 0 && services_.flags.PowerMeterVerifyStatus == "PASS" ? "PASS"
                                                                                                    : "FAIL";
    tally_.passEnded(verdict, saveRecord(verdict));
    // The pass counts restart for the next pass, while a looping run keeps its running counts: two
    // passes of 10 measurements show 20. The view is not told of the reset, so the last counts
    // stay displayed.
    passMeasurements_ = 0;
    passFailures_ = 0;
    if (!controls_.loop) {
        runningMeasurements_ = 0;
        runningFailures_ = 0;
    }
    summaryWritten_ = true;
    show();
}

void PowerMeterRun::stopTestSettings()
{
    // Clearing these ends looping and stopping on failure for later runs too, until they are set
    // again. Callers must be done with the loop option by now.
    controls_.loop = false;
    controls_.stopOnFailure = false;
    view_.stopped();
    show();
    if (services_.log.LogOn())
        view_.showLog(services_.log.LogText());
}

bool PowerMeterRun::beginRecords()
{
    // Dropping the old record first keeps a run without record settings from reusing the previous
    // run's instruments.
    runRecord_.reset();
    if (!services_.records)
        return true;
    runRecord_ = results::BeginRunRecord(*services_.records, results::RunKind::PowerMeterVerification, "Linkwright",
                                         shell::FoundInstruments(services_.record, services_.gpib, true),
                                         services_.prompter);
    return runRecord_.has_value();
}

void PowerMeterRun::recordPoint(results::RunPoint point)
{
    if (!passRecord_)
        return;
    point.group = recordGroup_;
    passRecord_->points.push_back(std::move(point));
}

std::optional<std::filesystem::path> PowerMeterRun::saveRecord(const char* verdict)
{
    // An empty passRecord_ means that no records are kept or that this pass is already saved. A
    // filled one implies that services_.records is set, because beginRecords needs it to create
    // the record, so the access below is valid.
    if (!passRecord_)
        return std::nullopt;
    std::optional<std::filesystem::path> saved =
        results::SaveRunRecord(services_.records->dataFolder, *passRecord_, verdict, services_.prompter);
    // Emptied even when saving failed, so a later call for the same pass does not try again.
    passRecord_.reset();
    return saved;
}

}  // namespace powermeter
