#include "sourcecal/cal_backup.h"

#include "platform/atomic_file.h"
#include "platform/text.h"
#include "results/file_saver.h"

#include <cstdio>

namespace sourcecal {
namespace {

using instrument::kTestSet;

std::string timeStamp(const std::tm& local)
{
    char text[32];
    // tm_year counts from 1900 and tm_mon from 0: a year of 124 and a month of 2, on day 5 at
    // 14:07:09, give 20240305-140709.
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

bool isRfioFile(const std::string& file)
{
    // RfioFileOf() counts from 1 and wraps round after 3, so these bounds cover its table exactly
    // once.
    for (int index = 1; index <= 3; ++index) {
        if (file == RfioFileOf(index).name)
            return true;
    }
    return false;
}

}  // namespace

std::string BackupText(const std::string& file, const CalTable& table)
{
    std::string text = "Backup of " + file + ";" + table.date + ";" + std::to_string(table.rows) + ";" +
                       std::to_string(table.columns) + ";\r\n";
    for (std::size_t r = 0; r < table.rows; ++r) {
        for (std::size_t c = 0; c < table.columns; ++c)
            text += platform::formatScientific(table.at(r, c), 9) + (c + 1 < table.columns ? ";" : "");
        // Separators stand between cells and between rows, with none after the last: in a table of
        // two rows the first ends in ";\r\n" and the second in "\r\n".
        text += r + 1 < table.rows ? ";\r\n" : "\r\n";
    }
    return text;
}

CalBackup::CalBackup(instrument::clsGPIB& gpib, platform::Prompter& prompter, platform::Clock& clock,
                     CalBackupSettings settings)
    : gpib_(gpib), prompter_(prompter), clock_(clock), settings_(std::move(settings))
{
}

std::optional<CalTable> CalBackup::read(const std::string& file, std::size_t columns, std::string* problem)
{
    const std::string quoted = "'" + file + "'";
    const std::string rowQuery = "pl13:cal:file:max:row? " + quoted;
    const std::optional<std::string> rowReply = gpib_.QuietQuery(kTestSet, rowQuery, kProbeTimeoutMs);
    const std::optional<long long> highestRow = rowReply ? platform::parseInteger(*rowReply) : std::nullopt;
    if (!highestRow || *highestRow < 0) {
        *problem = "the test set does not answer \"" + rowQuery + "\"" +
                   (rowReply ? " with a row number (it answered \"" + *rowReply + "\")" : std::string());
        return std::nullopt;
    }
    const std::string dateQuery = "pl13:cal:date? " + quoted;
    const std::optional<std::string> dateReply = gpib_.QuietQuery(kTestSet, dateQuery, kProbeTimeoutMs);
    if (!dateReply) {
        *problem = "the test set does not answer \"" + dateQuery + "\"";
        return std::nullopt;
    }
    std::string date = *dateReply;
    if (date.size() >= 2 && date.front() == '"' && date.back() == '"')
        date = date.substr(1, date.size() - 2);
    CalTable table{date, static_cast<std::size_t>(*highestRow) + 1, columns, {}};
    platform::Clock::ShownWork progress(clock_, "Reading the calibration file " + file + " for its backup",
                                        static_cast<std::int64_t>(table.rows * columns));
    for (std::size_t r = 0; r < table.rows; ++r) {
        for (std::size_t c = 0; c < columns; ++c) {
            const std::string cell = quoted + "," + std::to_string(r) + "," + std::to_string(c);
            const std::string reply = gpib_.QueryInBatch(kTestSet, "pl13:cal:data? " + cell);
            const std::optional<double> value = platform::parseDecimal(reply);
            if (!value) {
                gpib_.QueuedError(kTestSet);
                *problem = "the test set answered \"" + reply + "\" for the cell " + cell;
                return std::nullopt;
            }
            table.values.push_back(*value);
            progress.stepDone();
        }
    }
    if (const std::optional<std::string> refused = gpib_.QueuedError(kTestSet)) {
        *problem = "the test set reported " + *refused + " while its cells were read";
        return std::nullopt;
    }
    return table;
}

bool CalBackup::Save(const std::string& file, std::size_t columns)
{
    for (const Saved& saved : saved_) {
        if (saved.file == file)
            return true;  // the first contents are the ones worth keeping
    }
    std::string problem;
    const std::optional<CalTable> table = read(file, columns, &problem);
    const std::filesystem::path path =
        settings_.folder / (results::FileNameSerial(settings_.serial) + "-" + file + "-" +
                            timeStamp(settings_.localTime()) + ".calbak");
    if (table) {
        // A failure here needs no message of its own: without the folder the write below fails,
        // and its error reaches the user.
        std::error_code ignored;
        std::filesystem::create_directories(settings_.folder, ignored);
        const platform::WriteResult written = platform::WriteNewFile(path, BackupText(file, *table));
        if (written) {
            // Only a backup that reached the disk is listed. If the user goes on without one,
            // OfferRestore() has nothing to offer for this file.
            saved_.push_back({file, path, *table});
            return true;
        }
        problem = "the backup " + path.string() + " could not be written: " + written.error;
    }
    // A failed read and a failed write both end here, with the reason in problem. Any answer but
    // Yes stops the run's write.
    return prompter_.ask({"Question",
                          "No backup of the calibration file " + file + " could be taken: " + problem +
                              ". Without one, a write that fails half-way cannot be undone from here; the test set "
                              "keeps its stored copy until the next store.\r\n\r\nDo you want to go on without a "
                              "backup? (No: nothing is written into the test set.)",
                          platform::Buttons::YesNo}) == platform::Answer::Yes;
}

void CalBackup::Settled(const std::string& file)
{
    std::erase_if(saved_, [&file](const Saved& saved) { return saved.file == file; });
}

void CalBackup::OfferRestore(CalFileTransfer& transfer)
{
    for (const Saved& saved : saved_) {
        const platform::Answer answer = prompter_.ask(
            {"Question",
             "The calibration of " + saved.file + " did not finish. Its previous contents were saved in " +
                 saved.path.string() + ". Do you want to write them back into the test set now?",
             platform::Buttons::YesNo});
        // Declining skips only this file; its backup stays on disk.
        if (answer != platform::Answer::Yes)
            continue;
        // The two kinds of file take different command sequences. A level-loss write also needs
        // the source number, taken from the start of the name: "rfsrc2_aux_level_sys_loss" gives
        // 2, and a name without that prefix gives 1.
        const bool written =
            isRfioFile(saved.file)
                ? transfer.WriteRfioFile(saved.file, saved.table, AfterWrite::LeaveActive)
                : transfer.WriteLevelLossFile(saved.file, saved.file.rfind("rfsrc2", 0) == 0 ? 2 : 1, saved.table,
                                              AfterWrite::LeaveActive);
        prompter_.tell("Notification",
                       written ? "The previous contents of " + saved.file +
                                     " are back in use in the test set. Nothing was stored."
                               : "The previous contents of " + saved.file +
                                     " could not all be written back; they are kept in " + saved.path.string() + ".");
    }
    // Each file has now been asked about once, whatever came of it. Emptying the list lets the
    // next Save() take a fresh copy.
    saved_.clear();
}

}  // namespace sourcecal
