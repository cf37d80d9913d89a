#include "sourcecal/cal_file_transfer.h"

#include "instrument/store_sync.h"
#include "platform/text.h"

#include <charconv>
#include <cmath>

namespace sourcecal {
namespace {

using instrument::kTestSet;

constexpr RfioFile kRfioFiles[] = {
    {"atn_aux_sys_rnge_cal1", 9, 12},
    {"atn_aux_sys_rnge_cal2", 9, 12},
    {"ri_aux_out_cable", 10, 2},
};

std::string quoted(const std::string& name)
{
    return "'" + name + "'";
}

}  // namespace

const char* LevelLossFileName(int index)
{
    static constexpr const char* names[] = {"rfsrc1_level_sys_loss", "rfsrc2_level_sys_loss",
                                            "rfsrc1_aux_level_sys_loss", "rfsrc2_aux_level_sys_loss"};
    // The index runs from 1 to 4, and the mask keeps other values inside the table: 5 gives the
    // first name again and 0 the last.
    return names[(index - 1) & 3];
}

int LevelLossIndex(int source, int port)
{
    // Matches the order of names in LevelLossFileName(): source 2 on port 1 gives 2, source 1 on
    // port 2 gives 3.
    return (port - 1) * 2 + source;
}

const RfioFile& RfioFileOf(int index)
{
    // The index must be at least 1. 4 wraps to the first entry, but the remainder of a negative
    // number is negative and would point before the table.
    return kRfioFiles[(index - 1) % 3];
}

std::string SixDecimals(double value)
{
    // The detour through float limits the value to single precision before it is printed:
    // 123.456789 becomes "123.456787".
    return platform::formatFixed(static_cast<double>(static_cast<float>(value)), 6);
}

// Prints up to 15 significant digits, with no zero before the point and a space where a minus sign
// would stand: 0.5 gives " .5", -0.25 gives "-.25" and 12 gives " 12".
std::string ShortForm(double value)
{
    char digits[64];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 15);
    std::string text = error == std::errc() ? std::string(digits, end) : std::string("0");
    // Only a zero at the very start is dropped, so 10.5 keeps its own.
    if (text.rfind("0.", 0) == 0)
        text.erase(0, 1);
    else if (text.rfind("-0.", 0) == 0)
        text.erase(1, 1);
    for (char& c : text) {
        if (c == 'e')
            c = 'E';
    }
    return value < 0 ? text : " " + text;
}

CalFileTransfer::CalFileTransfer(instrument::clsGPIB& gpib, platform::Clock& clock, platform::Prompter& prompter)
    : gpib_(gpib), clock_(clock), prompter_(prompter)
{
}

bool CalFileTransfer::send(const std::string& command)
{
    gpib_.cmd(kTestSet, command);
    return !gpib_.LastCallFailed();
}

// True means only that the call went through; a value the test set refused shows up later, in
// FileAccepted().
bool CalFileTransfer::SendToFile(const std::string& command)
{
    gpib_.cmdInBatch(kTestSet, command);
    return !gpib_.LastCallFailed();
}

bool CalFileTransfer::FileAccepted(const std::string& name)
{
    const std::optional<std::string> refused = gpib_.QueuedError(kTestSet);
    if (!refused)
        return true;
    prompter_.tell("Notification", "The test set did not take the calibration file " + name + " whole: " + *refused +
                                       ". Where it refused a value it kept the one it had; the file was not stored.");
    return false;
}

bool CalFileTransfer::WriteLevelLossFile(const std::string& name, int source, const CalTable& table, AfterWrite after)
{
    const std::string s = std::to_string(source);
    bool ok = send("pl13:stat:rfs" + s + ":lev:sysl:cal off") &&
              SendToFile("pl13:cal:date " + quoted(name) + ", " + table.date) &&
              SendToFile("pl13:cal:file:max:row " + quoted(name) + "," + std::to_string(table.rows - 1));
    if (ok) {
        clock_.waitMs(200);
        ok = SendToFile("pl13:cal:end") && SendToFile("pl13:cal:beg");
    }
    if (ok) {
        clock_.waitMs(100);
        platform::Clock::ShownWork progress(clock_, "Writing the calibration file " + name,
                                            static_cast<std::int64_t>(table.rows * table.columns));
        for (std::size_t r = 0; ok && r < table.rows; ++r) {
            for (std::size_t c = 0; ok && c < table.columns; ++c) {
                ok = SendToFile("pl13:cal:data " + quoted(name) + "," + std::to_string(r) + "," + std::to_string(c) +
                                "," + SixDecimals(table.at(r, c)));
                clock_.waitMs(3);
                progress.stepDone();
            }
        }
    }
    ok = ok && SendToFile("pl13:cal:end") && FileAccepted(name);
    if (ok && after == AfterWrite::Store) {
        ok = send("PL13:CAL:STOR");
        const platform::Clock::ShownWait shown(clock_, "Storing the calibration file " + name + ". Do not interrupt power.",
                                               clock_.pacedMs(2000));
        clock_.waitMs(2000);
    }
    // The correction goes back on whatever happened.
    gpib_.cmd(kTestSet, "pl13:stat:rfs" + s + ":lev:sysl:cal on");
    return ok;
}

bool CalFileTransfer::WriteRfioFile(const std::string& name, const CalTable& table, AfterWrite after)
{
    bool ok = SendToFile("PL13:CAL:BEG");
    clock_.waitMs(100);
    platform::Clock::ShownWork progress(clock_, "Writing the calibration file " + name,
                                        static_cast<std::int64_t>(table.rows * table.columns));
    for (std::size_t r = 0; ok && r < table.rows; ++r) {
        for (std::size_t c = 0; ok && c < table.columns; ++c) {
            ok = SendToFile("PL13:CAL:DATA " + quoted(name) + ", " + ShortForm(static_cast<double>(r)) + ", " +
                            ShortForm(static_cast<double>(c)) + ", " + ShortForm(table.at(r, c)));
            progress.stepDone();
        }
    }
    ok = ok && SendToFile("PL13:CAL:END") && FileAccepted(name);
    return ok && (after == AfterWrite::LeaveActive || send("PL13:CAL:STOR"));
}

bool CalFileTransfer::StoreCalFiles()
{
    // If the command itself fails, the wait and its notice are skipped.
    return send("pl13:cal:stor") && ConfirmStored();
}

bool CalFileTransfer::ConfirmStored()
{
    if (instrument::WaitUntilStored(gpib_, clock_, instrument::kStoreLimitMs))
        return true;
    prompter_.tell("Notification", "The test set did not confirm that the calibration data are stored. Check the "
                                   "test set and store the calibration again before switching it off.");
    return false;
}

bool CalFileTransfer::WriteFrontPanelEeprom()
{
    const std::string partReply = gpib_.Query(kTestSet, "pl13:latc:fpan:eeprom:part_number?");
    // Has to be noted before the next query, because LastCallFailed() then speaks of that one.
    const bool partRead = !gpib_.LastCallFailed();
    const std::string serialReply = gpib_.Query(kTestSet, "pl13:latc:fpan:eeprom:serial_num?");
    // Writing what a failed read gave (nothing) would erase the identity.
    if (!partRead || gpib_.LastCallFailed())
        return false;
    // Trimming comes first, so that leading blanks do not use up the 12 characters kept.
    const std::string p = platform::trim(partReply).substr(0, 12);
    const std::string q = platform::trim(serialReply).substr(0, 12);
    for (const std::string& command :
         {std::string("pl13:latc:fpan:eeprom:name 'FRONT PANEL'"), "pl13:latc:fpan:eeprom:part_number '" + p + "'",
          "pl13:latc:fpan:eeprom:serial_num '" + q + "'", std::string("pl13:latc:fpan:eeprom:fw_range 1"),
          std::string("pl13:latc:fpan:eeprom:fwv:hwi 2"), std::string("pl13:latc:fpan:eeprom:cal_present '0'"),
          std::string("pl13:latc:fpan:eeprom:option_flags 0"), std::string("pl13:latc:fpan:eeprom:fwv:dsp 1"),
          std::string("pl13:latc:fpan:eeprom:fwv:prot 1"), std::string("pl13:latc:fpan:eeprom:pic '99'")}) {
        // Stops at the first failure; the fields sent before it are not put back.
        if (!send(command))
            return false;
    }
    return true;
}

void CalFileTransfer::CorrectionOnForBothSources()
{
    // Both commands go out whatever becomes of the first, so trouble with one source does not keep
    // the other's correction off.
    gpib_.cmd(kTestSet, "pl13:stat:rfs1:lev:sysl:cal on");
    gpib_.cmd(kTestSet, "pl13:stat:rfs2:lev:sysl:cal on");
}

}  // namespace sourcecal
