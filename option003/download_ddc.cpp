/*
 * Decides from a test set's serial number whether calibration data must be written to it, and if
 * so writes the files a table lists, one after the other, and restarts the test set.
 * CheckForDownload starts this, and DownloadDDC_Files runs one setup object over the table's rows;
 * that object gathers the files whose store was not confirmed until the restart is decided. Data
 * that cannot be read ends the download without a restart, while a file that only failed its check
 * does not.
 */
#include "option003/download_ddc.h"
#include "shell/ta_switch.h"

#include "instrument/store_sync.h"
#include "platform/text.h"
#include "platform/text_file.h"

#include <cctype>
#include <cmath>

namespace option003 {
// The letters are looked for before the code is judged, so a serial number with neither pair, an
// empty one included, gives NoDownload and never MalformedSerial. US4139 gives Download and US4140
// NoDownload; GB4144 still gives Download; US41 is malformed, its code being only two characters
// long.
DownloadRule DownloadNeeded(const std::string& serialNumber)
{
    const std::string head = serialNumber.substr(0, 6);
    int limit = 0;
    if (head.find("US") != std::string::npos)
        limit = 4140;
    else if (head.find("GB") != std::string::npos)
        limit = 4145;
    else
        return DownloadRule::NoDownload;
    const std::string code = platform::mid(serialNumber, 3, 4);
    if (code.size() != 4)
        return DownloadRule::MalformedSerial;
    for (char digit : code) {
        // The cast is needed because isdigit is undefined for a negative char, which a byte above
        // 127 can be.
        if (!std::isdigit(static_cast<unsigned char>(digit)))
            return DownloadRule::MalformedSerial;
    }
    // Four digits are certain here, so stoi can neither throw nor overflow.
    return std::stoi(code) < limit ? DownloadRule::Download : DownloadRule::NoDownload;
}

void clsDownloadDDC::CheckForDownload()
{
    const std::string& serial = context_.record.InstrSerial[instrument::kTestSet];
    switch (DownloadNeeded(serial)) {
    case DownloadRule::Download:
        DownloadDDC_Files();
        break;
    case DownloadRule::MalformedSerial:
        context_.prompter.tell("Notification", "The Test Set serial number \"" + serial +
                                                   "\" does not hold a four-digit code in characters 3 to 6, so it "
                                                   "cannot tell whether the calibration data must be downloaded. "
                                                   "The download is stopped.");
        break;
    case DownloadRule::NoDownload:
        break;
    }
}

void clsDownloadDDC::DownloadDDC_Files()
{
    // One object serves all the rows, because its list of unconfirmed files is read after the last
    // of them.
    clsDownloadDDC_Setup setup(context_);
    const bool complete = RunTableRows(context_, TestTableId::DownloadDdc,
                                       [&setup](const std::vector<std::string>& f) { return setup.RunSetup(f[0], f[1], f[2]); });
    if (!complete)
        return;
    if (!setup.unconfirmedStores().empty()) {
        std::string files;
        for (const std::string& file : setup.unconfirmedStores())
            files += (files.empty() ? "" : ", ") + file;
        const platform::Answer restart = context_.prompter.ask(
            {"Question",
             "The test set did not confirm that it stored " + files +
                 ". Its restart now would lose whatever of them is not stored yet.\r\n\r\nRestart the test set "
                 "now? (No: it is not restarted; restart it once it has stored them.)",
             platform::Buttons::YesNo});
        // The rows have already been posted by RunTableRows, so this late line needs a posting of
        // its own.
        if (restart != platform::Answer::Yes) {
            context_.addLine("The test set was not restarted after the download.");
            context_.postResult();
            return;
        }
    }
    shell::RestartTestSet(context_.gpib);
    context_.waitForRestart(kRebootWaitMs, "The test set is restarting with the downloaded calibration data");
}

std::string clsDownloadDDC_Setup::Str(double value)
{
    const std::string digits = platform::formatGeneral(value, 15);
    return value < 0 ? digits : " " + digits;
}

bool clsDownloadDDC_Setup::RunSetup(const std::string& pFilename, const std::string& pMax_row,
                                    const std::string& pMax_col)
{
    Opt003Context& c = context_;
    const long rows = static_cast<long>(platform::leadingNumber(pMax_row));
    // This count is one more than the values in a row: with 5, lines[1] to lines[4] are sent as
    // columns 0 to 3 and lines[0] is skipped. It is rounded, whereas the row count above is cut to
    // a whole number.
    const long columns = static_cast<long>(std::nearbyint(platform::leadingNumber(pMax_col)));
    bool success = true;
    const std::filesystem::path dataFile = c.programFolder / "ModGenericData" / (pFilename + ".txt");
    std::string text;
    if (!platform::ReadWholeFile(dataFile, &text)) {
        c.prompter.tell("Notification", "The calibration data file " + dataFile.string() +
                                            " cannot be opened. The download is stopped.");
        c.addLine(c.resultHandler.GetOutcome(pFilename, "Unsuccessful", false));
        return false;
    }
    const std::vector<std::string> lines = platform::splitLines(text);
    // Checked before CAL:BEG, so a file that is too short sends nothing to the test set and the
    // index in the loop below stays in range. The message treats an empty list apart, since its
    // unsigned size less one would wrap around.
    if (static_cast<long>(lines.size()) < columns) {
        c.prompter.tell("Notification", "The calibration data file " + dataFile.string() + " holds " +
                                            std::to_string(lines.empty() ? 0 : lines.size() - 1) + " values; " +
                                            pFilename + " needs " + std::to_string(columns - 1) +
                                            ". The download is stopped.");
        c.addLine(c.resultHandler.GetOutcome(pFilename, "Unsuccessful", false));
        return false;
    }
    const std::string lowerName = platform::toLower(pFilename);
    c.ts("PL13:CAL:BEG");
    for (long r = 0; r <= rows - 1; ++r) {
        for (long i = 1; i <= columns - 1; ++i) {
            const double value = platform::leadingNumber(lines[static_cast<std::size_t>(i)]);
            c.ts("PL13:CAL:DATA '" + lowerName + "', " + Str(static_cast<double>(r)) + ", " +
                 Str(static_cast<double>(i - 1)) + ", " + Str(value));
        }
    }
    c.ts("PL13:CAL:END");
    c.ts("PL13:CAL:STOR");
    // The test set is restarted after the last file: each store must have ended by then, or the
    // restart would lose it. So the test set is asked until it says the data are non-volatile.
    if (!instrument::WaitUntilStored(c.gpib, c.clock, instrument::kStoreLimitMs)) {
        c.prompter.tell("Notification", "The test set did not confirm that it stored the calibration file " +
                                            pFilename + ". It is reported as unsuccessful.");
        unconfirmed_.push_back(pFilename);
        success = false;
    }
    // Asked even after an unconfirmed store, but a valid reply cannot bring success back, as it is
    // only ever lowered.
    if (c.tsQuery("pl13:cal:data:stat? '" + pFilename + "'") != "VALID_DATA")
        success = false;
    c.addLine(c.resultHandler.GetOutcome(pFilename, success ? "Success" : "Unsuccessful", success));
    // True even for an unsuccessful file, so that the table's next file is still written.
    return true;
}

}  // namespace option003
