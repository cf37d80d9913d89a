/*
 * Checks a source's output level against the power meter over a table of frequencies and levels,
 * and files the result. RunVerify() resets the run's state, lets measure() do the work, and then
 * turns its outcome into a verdict. Each reading feeds the chart, the report text and, when record
 * settings are given, the run record. The report file gets its heading before the first point and
 * its results only after the last, while the record is saved however measure() returns. RunAborted
 * is shared with the window's Abort, so the outcome is needed to tell a limit failure from an
 * engineer's stop.
 */
#include "sourcecal/verification_run.h"

#include "instrument/sensor_identity.h"
#include "platform/atomic_file.h"
#include "platform/program_end.h"
#include "platform/program_folders.h"
#include "platform/text.h"
#include "results/file_saver.h"
#include "results/run_recording.h"

#include <cmath>
#include <fstream>
#include <string_view>

namespace sourcecal {
namespace {

using instrument::kPowerMeter;
using instrument::kTestSet;

// The first line of every report a verification appends.
constexpr std::string_view kSerialLine = "Serial Number: ";

}  // namespace

// The names come from fixed tables, so the date reads the same under any locale. The hour is on
// the 12-hour clock with a bare 'a' or 'p': hour 0 gives 12 and 'a', hour 12 gives 12 and 'p',
// hour 15 gives 3 and 'p'.
std::string VerificationDate(const std::tm& local)
{
    static constexpr const char* days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    static constexpr const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                                             "July",    "August",   "September", "October", "November", "December"};
    const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    char text[96];
    // The remainders keep the day and month indexes inside their tables; tm_mon counts from 0 and
    // tm_year from 1900.
    std::snprintf(text, sizeof text, "%s, %s %02d, %d, %d:%02d:%02d %c", days[local.tm_wday % 7],
                  months[local.tm_mon % 12], local.tm_mday, local.tm_year + 1900, hour, local.tm_min, local.tm_sec,
                  local.tm_hour < 12 ? 'a' : 'p');
    return text;
}

// Reports are known by their first bytes, not their names, so other text files in the folder stay
// where they are.
void MoveEarlierVerificationReports(const std::filesystem::path& folder, const std::filesystem::path& reportFolder)
{
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty loop instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() != ".txt" || !entry.is_regular_file(error))
            continue;
        std::ifstream file(entry.path(), std::ios::binary);
        std::string start(kSerialLine.size(), '\0');
        // A file shorter than the 15 characters of the serial line fails the read and is left
        // alone.
        if (file.read(start.data(), static_cast<std::streamsize>(start.size())) && start == kSerialLine)
            platform::MoveIntoFolder(entry.path(), reportFolder);
    }
}

VerificationRun::VerificationRun(SourceCalServices services, RunWindow& window, std::filesystem::path reportFolder,
                                 LocalTime localTime)
    : services_(std::move(services)),
      window_(window),
      reportFolder_(std::move(reportFolder)),
      localTime_(std::move(localTime))
{
}

// The status starts as PASS here and not in RunVerify(): once a run exceeds the limit, FAIL stands
// through later runs until the next Load().
void VerificationRun::Load()
{
    ts("pl13:stat:rfs1:lev:sysl:cal on");
    ts("pl13:stat:rfs2:lev:sysl:cal on");
    services_.flags.SourceVerifyStatus = "PASS";
}

void VerificationRun::show()
{
    window_.showReport(report_);
    // Lets the window repaint and takes in clicks between points, so an Abort handler can run in
    // the middle of measure().
    services_.clock.pumpEvents();
}

bool VerificationRun::append(const std::string& text)
{
    std::error_code ignored;
    // A failure here needs no message of its own, since the append that follows then fails and
    // tells the user.
    std::filesystem::create_directories(reportFolder_, ignored);
    const platform::WriteResult written = platform::AppendToFile(reportFile_, text);
    if (!written)
        services_.prompter.tell("Notification", "The verification report could not be added to " +
                                                    reportFile_.string() + ": " + written.error + ".");
    return written.ok;
}

RunOutcome VerificationRun::RunVerify(int source, int port)
{
    record_.reset();
    // The closing text starts as INCOMPLETE and keeps that verdict until saveRecord() sets
    // another.
    end_ = {"Verification of RF Source " + std::to_string(source) + ", " + PortName(port), "INCOMPLETE"};
    largestErrorDb_ = 0;
    points_ = 0;
    // Cleared before the run's first call: an Abort that cuts off the test set's identity query is
    // this run's too.
    services_.flags.RunAborted = false;
    window_.showRunEnd("");
    // The last step and the save below can both reach saveRecord(). It drops the record once
    // written, so the second call finds none and writes no second file.
    const RunOutcome outcome =
        platform::WithLastStep([&] { return measure(source, port); }, [&] { saveRecord("INCOMPLETE"); });
    // Abort pressed during the run lets it measure to its end (or cuts off the call it waits on),
    // but the engineer stopped it.
    const bool aborted = outcome != RunOutcome::Aborted && services_.flags.RunAborted;
    // Exceeding the limit also sets RunAborted, but measure() then returns Aborted, so that run is
    // a FAIL. A run that was measured to its end after the engineer pressed Abort is filed as
    // ABORTED, although the caller still gets Completed.
    saveRecord(aborted                            ? "ABORTED"
               : outcome == RunOutcome::Completed ? "PASS"
               : outcome == RunOutcome::Aborted   ? "FAIL"
                                                  : "INCOMPLETE");
    // Comes after saveRecord(), which fills in the verdict, the note and the record that this text
    // is made from.
    window_.showRunEnd(platform::RunEndText(end_));
    return outcome;
}

// Runs the whole measurement and returns at the first thing that prevents it: no serial number, no
// record, an unreadable reading or an error beyond the limit. Stopped hands back to the selector;
// Aborted calls the abort steps instead.
RunOutcome VerificationRun::measure(int source, int port)
{
    const std::string idn = services_.gpib.Query(kTestSet, "*idn?");
    const std::vector<std::string> identity = platform::split(idn, ',');
    // The serial number is the third field of the reply: "A,B,123,1.0" gives "123", and a reply
    // with fewer than three fields gives an empty one.
    const std::string serial = identity.size() > 2 ? platform::trim(identity[2]) : std::string();
    // The serial number names the report file: without it the report would go to ".txt".
    if (serial.empty()) {
        // A query the engineer cut off is no silence of the test set's.
        if (!services_.gpib.LastCallCutOff())
            services_.prompter.tell("Notification",
                                    "The test set did not tell its serial number (its identity reply was \"" + idn +
                                        "\"), which names the verification report file. The verification was not run.");
        window_.hideWindow();
        if (services_.showSelector)
            services_.showSelector();
        return RunOutcome::Stopped;
    }
    // Nothing has been set on the instruments for the measurement yet, so a record that cannot be
    // begun stops the run before it starts.
    if (!beginRecord(source, port, idn)) {
        window_.hideWindow();
        if (services_.showSelector)
            services_.showSelector();
        return RunOutcome::Stopped;
    }
    window_.setCaption("Checking the Cal Factors with the power meter");
    window_.clearPlot();
    report_ = ReportHeader(source, port, true);
    // The serial number names a file in the report folder: nothing in it may lead elsewhere.
    reportFile_ = reportFolder_ / (results::FileNameSerial(serial) + ".txt");
    // The heading goes to the file at once, while the results gather in report_. Whether it was
    // written is kept for the end, where it decides if the results may follow.
    const bool headed = append(std::string(kSerialLine) + serial + "\r\nDATE: " + VerificationDate(localTime_()) + "\r\n");

    const std::string s = std::to_string(source);
    ts("syst:corr:stat off");
    ts(std::string("pl13:stat:rfio:rfs:dest s1s2_") + (port == kRfOutOnly ? "srcout" : "rfinout"));
    ts("pl13:stat:rfs" + s + ":lev:rf on");
    // The source not under test is switched off: verifying source 1 turns off 2, and otherwise 1
    // is turned off.
    ts("pl13:stat:rfs" + std::string(source == 1 ? "2" : "1") + ":lev:rf off");
    ts("pl13:stat:rfs" + s + ":lev:mode norm");
    services_.clock.waitMs(100);

    for (int megahertz : kVerificationMHz) {
        const std::string f = std::to_string(megahertz);
        pm("freq " + f + " mhz");
        // The six zeros turn megahertz into hertz: 100 is sent as 100000000, to match the meter's
        // "100 mhz".
        ts("pl13:stat:rfs" + s + ":freq " + f + "000000");
        // RF OUT ONLY starts one step higher and takes five levels, -10 to -50; the other port
        // takes four, from -20.
        for (int level = port == kRfOutOnly ? -10 : -20; level >= -50; level -= 10) {
            ts("pl13:stat:rfs" + s + ":lev:norm:ampl " + std::to_string(level));
            // The lowest level gets the longest waits: 500 ms before the trigger and another 1000
            // ms after it, against 200 ms and none at the others.
            services_.clock.waitMs(level == -50 ? 500 : 200);
            pm("trig");
            if (level <= -49)
                services_.clock.waitMs(1000);
            const std::string reply = services_.gpib.Query(kPowerMeter, "meas?");
            const std::optional<double> reading = platform::parseDecimal(reply);
            if (!reading) {
                // The point is kept as a FAIL without a reading and does not count in points_; the
                // run as a whole ends INCOMPLETE. An empty reply brings up no message.
                recordPoint(megahertz, level, std::nullopt, "FAIL");
                if (!reply.empty())
                    services_.prompter.tell("Notification", "The power meter answered \"" + reply + "\", which is no reading.");
                window_.hideWindow();
                if (services_.showSelector)
                    services_.showSelector();
                return RunOutcome::Stopped;
            }
            // Positive when the meter reads high: -20.3 at a level of -20 is an error of -0.3 dB.
            const double error = *reading - level;
            ++points_;
            // Compared by size but stored with its sign, so the closing note shows which way the
            // source was off.
            if (std::fabs(error) > std::fabs(largestErrorDb_))
                largestErrorDb_ = error;
            window_.plot(PlotSeries::Verification, megahertz, error, kLimitDb);
            report_ += VerificationLine(f, std::to_string(level), *reading, error, services_.decimalSeparator) + "\r\n";
            // Shown before the verdict, so the point that fails is already in the table when the
            // message comes up.
            show();
            // Judged on the error rounded to three decimals, and an error equal to the limit
            // passes. With a limit of 1 dB, 1.0004 becomes 1.000 and passes, while 1.0006 becomes
            // 1.001 and fails.
            const bool beyondLimit =
                std::fabs(static_cast<float>(std::nearbyint(error * 1000) / 1000)) > static_cast<float>(kLimitDb);
            recordPoint(megahertz, level, reading, beyondLimit ? "FAIL" : "PASS");
            if (beyondLimit) {
                services_.prompter.tell("Notification. Program will end.",
                                        "The power error has exceeded 1 dB.\r\n\r\nCheck the connections; check the "
                                        "power meter zeroing; and rerun the test.");
                services_.flags.SourceVerifyStatus = "FAIL";
                if (services_.abortSteps)
                    services_.abortSteps();
                window_.hideWindow();
                // Returning here skips the final append, so the report file keeps this run's
                // heading without its results.
                services_.flags.RunAborted = true;
                return RunOutcome::Aborted;
            }
        }
        report_ += "\r\n";
    }
    // Results whose heading could not be added (the user was told) would read as the previous
    // run's: they stay in the window only.
    if (headed && append(report_ + "\r\n"))
        end_.report = reportFile_;
    // Completed means that every point was measured within the limit; a report that could not be
    // written does not change it.
    return RunOutcome::Completed;
}

bool VerificationRun::beginRecord(int source, int port, const std::string& identity)
{
    // Without record settings the run still goes ahead: record_ stays empty, and recordPoint()
    // returns at once.
    if (!services_.record)
        return true;
    const CalRecordSettings& settings = *services_.record;
    // The sensor is asked for its identity here, before the first point; the other identities come
    // from the caller and the settings.
    record_ = results::BeginRunRecord(
        {settings.dataFolder, settings.standards, settings.localTime}, results::RunKind::SourceVerification,
        "Linkwright",
        platform::InstrumentsFromIdentities(identity, settings.testSetOptions, settings.powerMeterIdentity,
                                           instrument::SensorIdentity(services_.gpib), {}),
        services_.prompter);
    recordGroup_ = "RF Source " + std::to_string(source) + ", " + PortName(port);
    return record_.has_value();
}

void VerificationRun::recordPoint(int megahertz, int level, std::optional<double> reading, const std::string& verdict)
{
    if (!record_)
        return;
    // The fields are filled by position, so their order must match RunPoint. A missing reading
    // leaves the error empty too, and the limits lie evenly about zero.
    results::RunPoint point{recordGroup_,
                            std::to_string(megahertz) + " MHz, " + std::to_string(level) + " dBm",
                            megahertz,
                            level,
                            reading,
                            reading ? std::optional<double>(*reading - level) : std::nullopt,
                            -kLimitDb,
                            kLimitDb,
                            "dBm",
                            verdict,
                            true,
                            {},
                            kJudgedDecimals};
    if (reading)
        point.readings.push_back(*reading);
    record_->points.push_back(std::move(point));
}

// Completes the closing text even when no record is kept, and writes the record only if one is
// open.
void VerificationRun::saveRecord(const char* verdict)
{
    end_.verdict = verdict;
    // With no points the largest error is still its starting 0, which would read as a perfect
    // result.
    end_.note = points_ == 0 ? "Nothing was measured."
                             : std::to_string(points_) + " points measured; the largest error " +
                                   platform::formatFixed(largestErrorDb_, 3) + " dB, against a limit of " +
                                   platform::formatFixed(kLimitDb, 1) + " dB.";
    if (!record_)
        return;
    end_.record = results::SaveRunRecord(services_.record->dataFolder, *record_, verdict, services_.prompter);
    // Marks the record as filed, so that a further call cannot save it again under another
    // verdict.
    record_.reset();
}

}  // namespace sourcecal
