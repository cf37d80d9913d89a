/*
 * Calibrates one RF source at one port against a power meter. With the level correction off, two
 * passes measure the level error at the calibration frequencies; the negated errors become the cal
 * factors, which are written as one level-loss file and then checked with the correction on.
 * RunCalibration frames this: it begins the record, lets runSteps do the work, and turns the
 * outcome, the abort flag and `failure_` into one verdict for the window and the saved record. The
 * steps pass their results on through members that runSteps resets, so they have to run in its
 * order. RecordStored comes after the runs, once it is known whether the factors were stored.
 */
#include "sourcecal/calibration_run.h"

#include "platform/program_end.h"
#include "instrument/sensor_identity.h"
#include "results/record_files.h"
#include "results/standards_check.h"
#include "platform/text.h"
#include "platform/version_text.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace sourcecal {
namespace {

using instrument::kTestSet;

constexpr int kLowestLevelDbm = -50;
constexpr const char* kCheckAdvice = "Check the connections; check the power meter zeroing; and rerun the test.";

// Rounded to three decimals as the report shows it (halves to even).
double round3(double value)
{
    // -0.0004 rounds to a negative zero; the comparison with 0 catches that as well and returns a
    // plain 0.0, so neither the report nor the file shows "-0.000".
    const double rounded = std::nearbyint(value * 1000.0) / 1000.0;
    return rounded == 0 ? 0.0 : rounded;
}

// The comparison comes before the subtraction because both numbers are unsigned: a text longer
// than its column gets no blanks instead of a huge count.
std::string blanks(std::size_t width, std::size_t used)
{
    return std::string(width > used ? width - used : 0, ' ');
}

// A number from the wire or a file shown in the system's number format.
std::string withSeparator(std::string text, const std::string& decimalSeparator)
{
    const std::size_t point = text.find('.');
    if (point != std::string::npos)
        text.replace(point, 1, decimalSeparator);
    return text;
}

std::string threeDecimals(double value, const std::string& decimalSeparator)
{
    return withSeparator(platform::formatFixed(round3(value), 3), decimalSeparator);
}

// A cal factor as the level-loss file takes it: three decimals, "." as decimal point, then
// "000000".
std::string factorText(double value)
{
    // -0.1234 becomes "-0.123000000". This text goes to the test set, so it does not pass through
    // withSeparator as the report's numbers do.
    return platform::formatFixed(round3(value), 3) + "000000";
}

}  // namespace

// Both sides are taken to single precision before they are compared, and an error equal to the
// limit is still within it: against 2 dB, 2.0 passes and 2.001 does not. The certificate uses this
// function too, so a change here also changes how saved records are judged.
bool BeyondLimit(double error, double limit)
{
    return std::fabs(static_cast<float>(error)) > static_cast<float>(limit);
}

// The record stores this name, and the record's file tag and the certificate's search for
// verifications depend on its exact text.
std::string PortName(int port)
{
    return port == kRfOutOnly ? "RF OUT ONLY" : "RF IN/OUT";
}

std::string ReportHeader(int source, int port, bool verification)
{
    return "RF Source " + std::to_string(source) + ", " + PortName(port) +
           (verification ? " Port Test Results\r\n\r\n" : " Port Power Calibration Results\r\n\r\n") +
           "        Power     Power      Power\r\n"
           "Freq    Setting   Measured   Error\r\n"
           "(MHz)   (dBm)     (dBm)      (dB)\r\n"
           "=====   =======   ========   ========\r\n";
}

std::string AcquisitionLine(const std::string& frequency, int setLevel, double measured, double error,
                            const std::string& decimalSeparator)
{
    return frequency + blanks(8, frequency.size()) + std::to_string(setLevel) + std::string(7, ' ') +
           threeDecimals(measured, decimalSeparator) + std::string(4, ' ') + threeDecimals(error, decimalSeparator);
}

std::string VerificationLine(const std::string& frequency, const std::string& level, double measured, double error,
                             const std::string& decimalSeparator)
{
    const std::string m = threeDecimals(measured, decimalSeparator);
    const std::string e = threeDecimals(error, decimalSeparator);
    // Measured value and error are right-aligned in 14 and 10 characters, unlike the fixed gaps of
    // AcquisitionLine. "-20.012" gets 7 blanks before it and "-0.012" gets 4, so the decimals line
    // up whatever the sign.
    return frequency + blanks(8, frequency.size()) + level + blanks(14, m.size()) + m + blanks(10, e.size()) + e;
}

// The meter and the transfer are built from `services_`, since the parameter has already been
// moved from; `services_` therefore has to be declared before them.
CalibrationRun::CalibrationRun(SourceCalServices services, RunWindow& window, const CalFrequencies& frequencies)
    : services_(std::move(services)),
      window_(window),
      frequencies_(frequencies),
      meter_(services_.gpib, services_.clock, services_.prompter),
      transfer_(services_.gpib, services_.clock, services_.prompter)
{
}

void CalibrationRun::show()
{
    window_.showReport(report_);
    services_.clock.pumpEvents();
}

// Does not return. Callers rely on that: acquire dereferences the attenuator value right after the
// branch that calls this. The correction goes back on before the throw, and the record is saved by
// the last step in RunCalibration.
void CalibrationRun::endProgram(const std::string& title, const std::string& text)
{
    services_.prompter.tell(title, text);
    transfer_.CorrectionOnForBothSources();
    throw platform::ProgramEnd(text);
}

// The bus is asked afterwards whether the test set still answers, as the commands alone do not
// tell. The sentence kept in `leftBehind_` reaches the engineer through saveRecord, so this has to
// run before it.
void CalibrationRun::correctionBackOn()
{
    transfer_.CorrectionOnForBothSources();
    if (!services_.gpib.Answering(kTestSet))
        leftBehind_ = "The test set does not answer: its level correction could not be switched back on.";
}

// The way out when a reading or a write failed. It sets no verdict: RunCalibration makes "ABORTED"
// of it if the abort flag is set, otherwise what `failure_` says, or "INCOMPLETE".
RunOutcome CalibrationRun::stop()
{
    // The correction goes back on here too: a test set left uncorrected is no state to hand back.
    correctionBackOn();
    window_.hideWindow();
    if (services_.showSelector)
        services_.showSelector();
    return RunOutcome::Stopped;
}

// Sets the abort flag even when the run failed by itself. The verdict is still right, because the
// outcome is Aborted and not Stopped, so RunCalibration goes on to `failure_`, which verify has
// set to "FAIL" before calling this.
RunOutcome CalibrationRun::abortRun()
{
    services_.flags.RunAborted = true;
    if (services_.abortSteps)
        services_.abortSteps();
    window_.hideWindow();
    return RunOutcome::Aborted;
}

// No reading and a reading that is not a number look the same to the callers, which stop the run
// on both.
std::optional<double> CalibrationRun::readMeter(int tolerance, int maxTries)
{
    const std::optional<std::string> reading = meter_.Read(tolerance, maxTries);
    if (!reading)
        return std::nullopt;
    return platform::parseDecimal(*reading);
}

RunOutcome CalibrationRun::RunCalibration(int source, int port)
{
    source_ = source;
    port_ = port;
    failure_ = nullptr;
    factorsWritten_ = false;
    end_ = {"Calibration of RF Source " + std::to_string(source) + ", " + PortName(port), "INCOMPLETE"};
    leftBehind_.clear();
    // Cleared before the run's first call (the record asks the meter for its sensor): an Abort
    // that cuts that call off is this run's too.
    services_.flags.RunAborted = false;
    window_.showRunEnd("");
    if (!beginRecord()) {
        // The engineer stopped over a standard out of calibration: nothing was touched.
        window_.hideWindow();
        if (services_.showSelector)
            services_.showSelector();
        return RunOutcome::Stopped;
    }
    // endProgram leaves runSteps by a throw and so bypasses the saveRecord below; the second
    // function saves the record for that way out. `failure_` then tells a limit that was exceeded
    // from a run that just ended.
    const RunOutcome outcome = platform::WithLastStep([&] { return runSteps(source, port); },
                                                      [&] { saveRecord(failure_ != nullptr ? failure_ : "INCOMPLETE"); });
    // Abort pressed while the factors were written or checked lets the run go to its end, but
    // the engineer stopped it: that is no pass. Abort that cut off a call the run waited on ends it
    // there: stopped by the engineer too.
    const bool abortedLate = outcome == RunOutcome::Completed && services_.flags.RunAborted;
    // The order of the cases matters. A completed run with the abort flag set must be caught
    // before "PASS", and an Aborted outcome must fall through to `failure_`: a wrong attenuator
    // sets the flag as well but is a "FAIL".
    saveRecord(abortedLate || (outcome == RunOutcome::Stopped && services_.flags.RunAborted) ? "ABORTED"
               : outcome == RunOutcome::Completed                                               ? "PASS"
               : failure_ != nullptr                                                            ? failure_
                                                                                                : "INCOMPLETE");
    // A record waits for the answer about storing if its run passed and its file was saved, since
    // RecordStored needs the path to rewrite it.
    if (outcome == RunOutcome::Completed && !abortedLate && services_.record && end_.record)
        awaitingStore_.emplace_back(record_, *end_.record);
    window_.showRunEnd(platform::RunEndText(end_));
    return outcome;
}

std::string CalibrationRun::checkSummary() const
{
    if (verification_.empty())
        return factorsWritten_ ? "The new factors were written but not checked." : "No new factors were written.";
    // Compared by size without the sign, so -0.4 dB outranks 0.3 dB, while the text below shows
    // the error with its sign. The list is not empty here, so the iterator can be dereferenced.
    const auto largest = std::max_element(verification_.begin(), verification_.end(),
                                          [](const VerificationPoint& a, const VerificationPoint& b) {
                                              return std::fabs(a.errorDb) < std::fabs(b.errorDb);
                                          });
    return "The check after the new factors measured " + std::to_string(verification_.size()) +
           " points; the largest error, " + platform::formatFixed(largest->errorDb, 3) + " dB at " +
           std::to_string(static_cast<int>(largest->megahertz)) + " MHz, " + std::to_string(largest->levelDbm) +
           " dBm, against a limit of " + platform::formatFixed(kVerificationLimitDb, 1) + " dB.";
}

// One answer covers all runs still waiting, as a store commits everything written so far. A record
// that cannot be rewritten is reported and the rest go on; the list is emptied either way, so a
// later answer does not touch these runs again.
void CalibrationRun::RecordStored(bool stored)
{
    for (auto& [record, file] : awaitingStore_) {
        record.factorsStored = stored;
        if (const platform::WriteResult written = RewriteRecord(file, record); !written)
            services_.prompter.tell("Notification", "The record " + file.string() +
                                                        " could not be told whether the new factors were stored: " +
                                                        written.error);
    }
    awaitingStore_.clear();
}

bool CalibrationRun::beginRecord()
{
    // Without record settings the run goes ahead unrecorded, and the standards are not checked
    // either.
    if (!services_.record)
        return true;
    const CalRecordSettings& settings = *services_.record;
    record_ = CalibrationRecord{};
    const std::tm now = settings.localTime();
    record_.started = results::RecordTimeStamp(now);
    record_.utcOffset = results::RecordUtcOffset(now);
    record_.program = "Linkwright " + platform::ProgramVersionText();
    record_.source = source_;
    record_.port = PortName(port_);
    record_.testSetSerial = settings.testSetSerial;
    // An identity reply has four fields, separated by commas: maker, model, serial number,
    // firmware. Model and firmware are at index 1 and 3, and a shorter reply leaves them empty
    // instead of reading past the end.
    const std::vector<std::string> identity = platform::split(settings.testSetIdentity, ',');
    record_.testSetModel = identity.size() > 1 ? platform::trim(identity[1]) : std::string();
    record_.testSetFirmware = identity.size() > 3 ? platform::trim(identity[3]) : std::string();
    record_.testSetOptions = settings.testSetOptions;
    record_.powerMeter = settings.powerMeterIdentity;
    record_.sensor = instrument::SensorIdentity(services_.gpib);
    record_.acquisitionLimitDb = kAcquisitionLimitDb;
    record_.verificationLimitDb = kVerificationLimitDb;
    record_.standards =
        results::StandardsUsed(platform::InstrumentsFromIdentities({}, {}, record_.powerMeter, record_.sensor, {}),
                               settings.standards, record_.started.substr(0, 10));
    // The uncertainty basis depends on the sensor, so a meter that could not name its sensor
    // leaves the record without one.
    if (!record_.sensor.empty())
        record_.budget = results::BudgetBasisFor(settings.uncertainty, record_.sensor, false);
    return results::AcceptStandards(record_.standards, services_.prompter);
}

void CalibrationRun::saveRecord(const char* verdict)
{
    // Verdict and note are set before the test for record settings, because the window shows them
    // for unrecorded runs too.
    end_.verdict = verdict;
    end_.note = checkSummary() + (leftBehind_.empty() ? "" : " " + leftBehind_);
    if (!services_.record)
        return;
    record_.factors.clear();
    // Goes up to last() - 1, leaving out the empty line at the end of the frequencies. runSteps
    // sizes `factors_` before it talks to an instrument, so the indexes hold even for a run that
    // ended at once.
    for (std::size_t r = 0; r < frequencies_.last(); ++r) {
        RecordFactor factor{frequencies_.megahertz(r), factors_[0][r], factors_[1][r], {}, {}};
        // The written values are parsed back from the text that was sent, so the record holds the
        // rounded factors and the fixed ones of the first two rows. `rows_` is filled before the
        // first command goes out, hence the test of `factorsWritten_`.
        if (factorsWritten_ && r < rows_.size()) {
            factor.writtenAt0Db = platform::parseDecimal(rows_[r][1]);
            factor.writtenAt10Db = platform::parseDecimal(rows_[r][2]);
        }
        record_.factors.push_back(factor);
    }
    record_.verification.clear();
    for (const VerificationPoint& point : verification_)
        record_.verification.push_back({point.megahertz, point.levelDbm, point.readingDbm, point.errorDb});
    record_.verdict = verdict;
    const platform::WriteResult written = WriteRecord(services_.record->dataFolder, record_);
    if (written)
        end_.record = written.path;
    else
        services_.prompter.tell("Notification", "The record of this calibration could not be saved: " + written.error +
                                                    " The report in the window is not affected.");
}

RunOutcome CalibrationRun::runSteps(int source, int port)
{
    // Quit in one of the run's waits ends the program from inside it: the correction still goes
    // back on before the run lets go of the test set.
    struct CorrectionOnWhenUnwound {
        CalFileTransfer& transfer;
        ~CorrectionOnWhenUnwound()
        {
            // On a normal return this does nothing, as each way out has dealt with the correction
            // itself. Exceptions are swallowed because one leaving a destructor during unwinding
            // would terminate the program.
            if (std::uncaught_exceptions() > 0) {
                try {
                    transfer.CorrectionOnForBothSources();
                } catch (...) {
                }
            }
        }
    } guard{transfer_};
    source_ = source;
    port_ = port;
    // Empty marks a frequency as not measured, and clearing all of them keeps an earlier run's
    // factors out of this one's record.
    for (auto& factors : factors_)
        factors.assign(frequencies_.lines.size(), std::nullopt);
    points_.clear();
    verification_.clear();
    rows_.clear();
    writingBegan_ = false;
    backup_.reset();
    if (services_.backup)
        backup_.emplace(services_.gpib, services_.prompter, services_.clock, *services_.backup);
    if (services_.flags.RunAborted) {
        // Stopped while the record was begun: nothing of the test set was touched.
        failure_ = "ABORTED";
        window_.hideWindow();
        if (services_.showSelector)
            services_.showSelector();
        return RunOutcome::Aborted;
    }
    window_.setCaption("Acquiring Cal Factors at 0 and 10 dB attenuation");
    window_.clearPlot();
    report_ = ReportHeader(source, port, false);
    show();

    const std::string s = std::to_string(source);
    const std::string other = source == 1 ? "2" : "1";
    // The resets come first because they would undo the settings that follow. The correction is
    // switched off so that the passes measure the bare source, and the other source's RF is off so
    // that it adds nothing to the reading.
    ts("*rst");
    pm("*rst");
    ts("syst:corr:stat off");
    ts(std::string("pl13:stat:rfio:rfs:dest s1s2_") + (port == kRfOutOnly ? "srcout" : "rfinout"));
    ts("pl13:stat:rfs" + s + ":lev:sysl:cal off");
    ts("pl13:stat:rfs" + s + ":digm:iqm off");
    ts("pl13:stat:rfs" + s + ":lev:rf on");
    ts("pl13:stat:rfs" + other + ":lev:rf off");
    ts("pl13:stat:rfs" + s + ":lev:mode norm");

    // generate needs both passes, since the columns of the file mix the factors of the two; a pass
    // that did not complete therefore ends the run with nothing written.
    for (int pass : {1, 2}) {
        const RunOutcome outcome = acquire(pass);
        if (outcome != RunOutcome::Completed)
            return outcome;
    }
    // stop() is evaluated first, so the correction is back on before the backup is offered.
    // `factorsWritten_` is set after the test set has accepted the whole file, which keeps a
    // partly written one from being recorded as new factors.
    if (!generate())
        return endedEarly(stop());
    factorsWritten_ = true;
    return endedEarly(verify());
}

RunOutcome CalibrationRun::endedEarly(RunOutcome outcome)
{
    // Abort pressed while the factors were written or checked lets the run get to its end, which
    // is not one: the file it wrote is offered back as after a failure.
    if ((outcome != RunOutcome::Completed || services_.flags.RunAborted) && writingBegan_ && backup_)
        backup_->OfferRestore(transfer_);
    return outcome;
}

RunOutcome CalibrationRun::acquire(int pass)
{
    // The second pass runs 10 dB lower so that the test set switches in its 10 dB attenuator: -20
    // then -30 dBm at RF IN/OUT, -10 then -20 dBm at RF OUT ONLY.
    const int nominal = port_ == kRfOutOnly ? (pass == 1 ? -10 : -20) : (pass == 1 ? -20 : -30);
    const int expectedAttenuator = pass == 1 ? 0 : 10;
    const std::string s = std::to_string(source_);
    const std::size_t last = frequencies_.last();
    // Skips the first two frequencies and the last. With six frequencies last() is 6 and k runs
    // over 2, 3 and 4; generate fills rows 0, 1 and 5 by other means.
    for (std::size_t k = 2; k + 2 <= last; ++k) {
        const std::string& f = frequencies_.lines[k];
        ts("pl13:stat:rfs" + s + ":lev:norm:ampl " + std::to_string(nominal));
        pm("freq " + f + " mhz");
        ts("pl13:stat:rfs" + s + ":freq " + f + "000000");
        const std::string attenuator = services_.gpib.Query(kTestSet, "pl13:stat:rfs" + s + ":lev:norm:att?");
        if (attenuator.empty())
            return stop();
        const std::optional<double> attenuatorDb = platform::parseDecimal(attenuator);
        if (!attenuatorDb)
            endProgram("Notification. Program will end.",
                       "If you have a regional (locale) setting that is not the default setting, "
                       "this program will not run. Go to Regional Setting on the Windows Control Panel "
                       "and set the regional setting as a default setting.");
        // Rounded to a whole number so that a reply with decimals, such as "10.00", compares equal
        // to 10.
        const long long found = std::llround(*attenuatorDb);
        int adjustment = 0;
        if (found != expectedAttenuator) {
            // The level is moved 5 dB towards the attenuator the pass wants: up when too much
            // attenuation is in, down when too little. At RF IN/OUT a first pass that finds 10 dB
            // goes from -20 to -15 dBm, and a second pass that finds 0 dB goes from -30 to -35
            // dBm. Any other mismatch ends the run.
            if (pass == 1 && found == 10) {
                adjustment = 5;
            } else if (pass == 2 && found == 0) {
                adjustment = -5;
            } else if (pass == 2 && found == 20) {
                adjustment = 5;
            } else {
                failure_ = "FAIL";
                services_.prompter.tell("Notification", "Wrong attenuator setting. Power set to " +
                                                            std::to_string(nominal) + " dBm. Attenuator set to " +
                                                            withSeparator(attenuator, services_.decimalSeparator) +
                                                            " dBm. The program will stop.");
                correctionBackOn();
                window_.hideWindow();
                if (services_.showSelector)
                    services_.showSelector();
                services_.flags.RunAborted = true;
                return RunOutcome::Aborted;
            }
            ts("pl13:stat:rfs" + s + ":lev:norm:ampl " + std::to_string(nominal + adjustment));
        }
        // The error is taken against the level really set, including the adjustment; against the
        // nominal one it would be 5 dB off.
        const int set = nominal + adjustment;
        services_.clock.waitMs(100);
        pm("trig");
        const std::optional<double> reading = readMeter(0, 0);
        if (!reading)
            return stop();
        // Set to -20 dBm and read as -20.312 dBm, the error is -0.312 dB and the factor 0.312 dB.
        // The rounded error is the one that is stored, plotted and judged.
        const double error = round3(*reading - set);
        factors_[pass - 1][k] = -error;
        // The first pass adds a point for each frequency and the second completes it; k starts at
        // 2, so the point of frequency k is at k - 2.
        if (pass == 1)
            points_.push_back({frequencies_.megahertz(k), error, std::nullopt});
        else if (k - 2 < points_.size())
            points_[k - 2].secondPassError = error;
        window_.plot(pass == 1 ? PlotSeries::FirstPass : PlotSeries::SecondPass, frequencies_.megahertz(k), error,
                     kAcquisitionLimitDb);
        report_ += AcquisitionLine(f, set, *reading, *reading - set, services_.decimalSeparator) + "\r\n";
        show();
        // Judged after plot and report are updated, so the reading that ended the run can be seen.
        // It also comes before the abort flag, so a reading beyond the limit counts as "FAIL" even
        // if Abort was pressed meanwhile.
        if (BeyondLimit(error, kAcquisitionLimitDb)) {
            failure_ = "FAIL";
            endProgram("Notification",
                       std::string("The power error has exceeded 2 dB.") + "\r\n\r\n" + kCheckAdvice);
        }
        if (services_.flags.RunAborted) {
            failure_ = "ABORTED";
            correctionBackOn();
            window_.hideWindow();
            if (services_.showSelector)
                services_.showSelector();
            return RunOutcome::Aborted;
        }
    }
    report_ += "\r\n";
    return RunOutcome::Completed;
}

bool CalibrationRun::generate()
{
    window_.setCaption("Generating the remaining Cal Factors");
    const std::size_t last = frequencies_.last();
    const std::string name = LevelLossFileName(LevelLossIndex(source_, port_));
    // The whole file is worked out before the first cell goes to the test set.
    const auto factor = [this](std::size_t row, int column) {
        // Columns 1 and 6 take the factors of the first pass, the other ten those of the second.
        // saveRecord relies on this when it reads columns 1 and 2 back as the 0 and 10 dB factors.
        const int pass = column == 1 || column == 6 ? 0 : 1;
        return factors_[pass][row].value_or(0.0);
    };
    for (std::size_t r = 0; r < last; ++r) {
        std::vector<std::string> row{frequencies_.lines[r] + "000000"};
        for (int column = 1; column <= 12; ++column) {
            // The first two rows get fixed values. Rows 2 to last - 2 get the measured factors,
            // and the last row, which was not measured, takes the row before it times 1.054: 0.312
            // gives 0.328848, sent as "0.329000000".
            if (r == 0)
                row.emplace_back("0.01");
            else if (r == 1)
                row.emplace_back("0.07");
            else if (r + 1 < last)
                row.push_back(factorText(factor(r, column)));
            else
                row.push_back(factorText(factor(r - 1, column) * 1.054));
        }
        rows_.push_back(std::move(row));
    }

    // The old file has to be saved before the first command that changes it. If that fails nothing
    // has been written, and as `writingBegan_` is still false no restore is offered.
    if (backup_ && !backup_->Save(name, 13))
        return false;
    // Set before the first command and not after the last, because a write that breaks off halfway
    // also leaves a changed file to put back.
    writingBegan_ = true;
    ts("pl13:stat:rfs" + std::to_string(source_) + ":lev:sysl:cal off");
    // The chain stops at the first failure, and `ok` then keeps both loops from sending a cell.
    // The row limit is the highest row index, not the count: 5 for six frequencies.
    bool ok = !services_.gpib.LastCallFailed() &&
              transfer_.SendToFile("pl13:cal:file:max:row '" + name + "'," + std::to_string(last - 1)) &&
              transfer_.SendToFile("pl13:cal:end") && transfer_.SendToFile("pl13:cal:beg");
    platform::Clock::ShownWork progress(services_.clock, "Writing the new cal factors into " + name,
                                        static_cast<std::int64_t>(rows_.size() * 13));
    for (std::size_t r = 0; ok && r < rows_.size(); ++r) {
        for (std::size_t c = 0; ok && c < rows_[r].size(); ++c) {
            ok = transfer_.SendToFile("pl13:cal:data '" + name + "'," + std::to_string(r) + "," + std::to_string(c) +
                                      "," + rows_[r][c]);
            progress.stepDone();
        }
    }
    // The error queue is read after the closing command, so it covers the whole batch. Nothing is
    // stored here: the new file is active, and RunCalibration keeps the record waiting for the
    // answer about storing.
    return ok && transfer_.SendToFile("pl13:cal:end") && transfer_.FileAccepted(name);
}

RunOutcome CalibrationRun::verify()
{
    window_.setCaption("Checking the Cal Factors with the power meter");
    // The check is judged against its own limit: the acquisition's errors, which the factors now
    // cancel, are no part of it.
    window_.clearPlot();
    report_ = ReportHeader(source_, port_, true);
    const std::string s = std::to_string(source_);
    // The correction was off for the passes and the writing; it has to be on now, or the check
    // would measure the bare source again.
    ts("pl13:stat:rfs" + s + ":lev:sysl:cal on");
    const int firstLevel = port_ == kRfOutOnly ? -10 : -20;
    for (int megahertz : kVerificationMHz) {
        const std::string f = std::to_string(megahertz);
        pm("freq " + f + " mhz");
        ts("pl13:stat:rfs" + s + ":freq " + f + "000000");
        // At RF IN/OUT this gives four levels, -20 to -50 dBm, so 28 readings over the seven
        // frequencies; RF OUT ONLY starts at -10 dBm and gives 35.
        for (int level = firstLevel; level >= kLowestLevelDbm; level -= 10) {
            ts("pl13:stat:rfs" + s + ":lev:norm:ampl " + std::to_string(level));
            services_.clock.waitMs(level == kLowestLevelDbm ? 500 : 200);
            pm("trig");
            // At -40 and -50 dBm a first reading with its own tolerance and number of tries has to
            // succeed; its value is dropped, and the reading after it is the one judged.
            if (level <= -40 && !readMeter(3, 4))
                return stop();
            const std::optional<double> reading = readMeter(0, 0);
            if (!reading)
                return stop();
            const double error = round3(*reading - level);
            verification_.push_back({static_cast<double>(megahertz), level, *reading, error});
            window_.plot(PlotSeries::Verification, megahertz, error, kVerificationLimitDb);
            report_ += VerificationLine(f, std::to_string(level), *reading, *reading - level, services_.decimalSeparator) +
                       "\r\n";
            show();
            // The first point beyond the limit ends the check. It is already in `verification_`,
            // so the record and the summary include it, and endedEarly then offers the backup.
            if (BeyondLimit(error, kVerificationLimitDb)) {
                failure_ = "FAIL";
                services_.prompter.tell("Notification. Program will end.",
                                        std::string("The power error has exceeded 0.5 dB.") + "\r\n\r\n" + kCheckAdvice);
                return abortRun();
            }
        }
        report_ += "\r\n";
    }
    // The abort flag is not looked at in these loops; endedEarly and RunCalibration test it
    // afterwards, so a run that gets here may still end as "ABORTED".
    return RunOutcome::Completed;
}

}  // namespace sourcecal
