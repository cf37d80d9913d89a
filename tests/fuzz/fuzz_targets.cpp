/*
 * Hands one fuzzer input at a time to the readers of files, instrument replies and saved records,
 * and keeps the table that finds such a target by name. A wrapper passes the bytes straight to its
 * reader, or first writes them into a scratch folder when the reader opens files itself. Results
 * are dropped, and just the named exception types are caught, so another exception leaves the
 * target and shows up as a finding. The scratch files are shared by name and overwritten by the
 * next input, so targets must not run side by side within one process.
 */
#include "fuzz_targets.h"

#include "network_targets.h"

#include "burstwise/bbgen_delays.h"
#include "burstwise/burst_cycle.h"
#include "burstwise/meas_judging.h"
#include "instrument/chan_data.h"
#include "instrument/instr_info.h"
#include "option003/readings.h"
#include "option003/test_tables.h"
#include "platform/ini_file.h"
#include "platform/manual_clock.h"
#include "platform/password_hash.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "powermeter/script_compiler.h"
#include "results/csv_conversion.h"
#include "shell/ta_switch.h"
#include "sim/bench_file.h"
#include "sourcecal/cal_freqs.h"
#include "results/certificate.h"
#include "results/record_csv.h"
#include "results/run_record.h"
#include "sourcecal/calibration_record.h"
#include "sourcecal/generic_data.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace fuzzing {
namespace {

const std::filesystem::path kDelivered = LINKWRIGHT_RUNTIME_DATA_DIR;

// A program folder of this process's own, for the readers that read files by name.
const std::filesystem::path& scratchFolder()
{
    // Made on the first call and kept for the process, so later inputs reuse the folder. The
    // process id in the name keeps fuzzers running at the same time out of each other's files.
    static const std::filesystem::path folder = [] {
        const std::filesystem::path made =
            std::filesystem::temp_directory_path() / ("linkwright-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made / "Scripts");
        // Gone with the process, whichever way the fuzzer or the test ends it normally.
        static const struct Remover {
            // A copy of its own, because the outer static finishes construction after this one and
            // is therefore destroyed before it.
            std::filesystem::path path;
            ~Remover()
            {
                // The overload taking an error code reports a failed removal without throwing; an
                // exception leaving a destructor would terminate the process.
                std::error_code ignored;
                std::filesystem::remove_all(path, ignored);
            }
        } remover{made};
        return made;
    }();
    return folder;
}

std::filesystem::path writeScratch(const std::filesystem::path& name, std::string_view contents)
{
    const std::filesystem::path file = scratchFolder() / name;
    // Binary mode keeps the input's bytes unchanged, and truncation drops what a longer earlier
    // input left. The stream is a temporary, so it is flushed and closed at the end of this
    // statement, before a reader opens the file.
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(contents.data(), static_cast<std::streamsize>(contents.size()));
    return file;
}

// The input's first byte picks a variant; the rest is the text.
std::pair<unsigned, std::string_view> variantAndText(std::string_view input)
{
    if (input.empty())
        return {0, input};
    // Going through unsigned char keeps the variant within 0 to 255: a first byte of 0xFF gives
    // 255, where a signed char would turn into a huge unsigned number. The text is still a view
    // into the input, not a copy.
    return {static_cast<unsigned char>(input.front()), input.substr(1)};
}

void instrInfo(std::string_view input)
{
    try {
        instrument::InstrInfoTable::parse(input, "InstrInfo.txt");
    } catch (const instrument::InstrInfoError&) {
    }
}

void calFreqs(std::string_view input)
{
    writeScratch(sourcecal::kCalFreqsFileName, input);
    sourcecal::ReadCalFreqs(scratchFolder());
}

void genericData(std::string_view input)
{
    const auto [variant, text] = variantAndText(input);
    const std::filesystem::path file = writeScratch("generic.txt", text);
    // An even byte picks the level loss reader. An odd one also sets two sizes from separate bits,
    // each from 1 to 8: 53 gives 1 + 26 % 8 = 3 and 1 + 3 % 8 = 4.
    if (variant % 2 == 0)
        sourcecal::ReadLevelLossGeneric(file);
    else
        sourcecal::ReadRfioGeneric(file, 1 + variant / 2 % 8, 1 + variant / 16 % 8);
}

void powerMeterScript(std::string_view input)
{
    const powermeter::ChannelLists channels{{"935.2", "942.4", "959.8"}, {"0.5", "0.5", "1"}};
    powermeter::CompileScript(std::string(input), "GSMScript.txt", channels);
}

void channelFile(std::string_view input)
{
    const auto [variant, text] = variantAndText(input);
    const std::string part = variant % 2 == 0 ? "K3200-40017" : "K3200-40001";
    // The part that names the file is also the one looked up below, so the reader is asked for the
    // part this input was written for.
    writeScratch(std::filesystem::path("Scripts") / instrument::clsChanData::ChannelFileName(part), text);
    instrument::clsChanData channels;
    channels.GetFreqInfo(scratchFolder(), part);
}

void option003Table(std::string_view input)
{
    const auto [variant, text] = variantAndText(input);
    // The remainder keeps the table id within 0 to 8; a first byte of 200 picks table 2.
    const auto table = static_cast<option003::TestTableId>(variant % 9);
    writeScratch(std::filesystem::path("Scripts") / option003::TestTableFileName(table), text);
    option003::ReadTestTable(scratchFolder(), table);
}

void savedReport(std::string_view input)
{
    results::ConvertReportToCsv(std::string(input));
}

// Both reference files from one input, split at its first NUL.
void bbgenReferences(std::string_view input)
{
    // find gives npos when there is no NUL, and min turns that into the input's size, so the whole
    // input becomes the first file. "ab", NUL, "cd" splits at 2 into "ab" and "cd".
    const std::size_t split = std::min(input.find('\0'), input.size());
    writeScratch(burstwise::kDelaySettingFile, input.substr(0, split));
    // Written even when there is no second part, so that an earlier input's file is not read along
    // with this one.
    writeScratch(burstwise::kDataDelayFile, split < input.size() ? input.substr(split + 1) : std::string_view());
    burstwise::ReadDelayReferences(scratchFolder());
}

// Every reader of what an instrument says: numbers, fields, lists and catalogue entries.
void instrumentReply(std::string_view input)
{
    const std::string reply(input);
    platform::parseDecimal(reply);
    platform::leadingDecimal(reply);
    platform::leadingNumber(reply);
    platform::parseInteger(reply);
    platform::parseMeasurement(reply);
    platform::leadingMeasurement(reply);
    platform::split(reply, ',');
    platform::mid(reply, 2, 6);
    // The same six indexes are asked of any reply, so a short one is also asked for fields it does
    // not have.
    for (std::size_t field = 0; field < 6; ++field)
        option003::ReplyField(reply, field);
    option003::DapPower(reply);
    option003::MeterPower(reply);
    burstwise::IntegrityValue(reply);
    burstwise::ResultValue(reply);
    shell::RevisionFolder(reply);
    instrument::ParseValue(reply);
}

void settingsFile(std::string_view input)
{
    writeScratch("Linkwright.ini", input);
    try {
        platform::AppSettings::load(scratchFolder(), "Linkwright.ini");
    } catch (const platform::IniError&) {
    }
    // The stored hash's reader; comparing a password would run the hash's own iteration count,
    // which is the point of it, not a parser's cost.
    platform::IsPasswordHash(input);
}

void benchFile(std::string_view input)
{
    const std::filesystem::path file = writeScratch("SimBench.ini", input);
    // A new clock for each input, so no time carries over from the one before.
    platform::ManualClock clock;
    try {
        sim::loadBench(file, clock);
    } catch (const platform::IniError&) {
    }
}

// Both kinds of record share a folder and their JSON reading; a run record read back also goes
// through its CSV export and its certificate, which every reader of the history can reach.
void calibrationRecord(std::string_view input)
{
    sourcecal::ParseRecord(std::string(input), "record.json");
    const results::RunRecordRead read = results::ParseRunRecord(std::string(input), "record.json");
    // Text that gives no run record ends here; the export and the certificate need a parsed one.
    if (read.record) {
        results::RunRecordCsv(*read.record, std::nullopt, {});
        results::CertificateIssue issue;
        issue.engineer = "Engineer";
        results::RunCertificate(*read.record, issue);
    }
}

std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    // Throws when the folder is missing. As targets() calls this while building the whole table,
    // that would stop every target, not just the one with these seeds. The order of the entries is
    // unspecified.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path());
    return files;
}

const std::vector<FuzzTarget>& targets()
{
    // Built once and not changed afterwards, which keeps the spans and pointers handed out below
    // valid until the process ends.
    static const std::vector<FuzzTarget> all = [] {
        std::vector<FuzzTarget> files = {
        {"instr_info", instrInfo, {kDelivered / "InstrInfo.txt"}},
        {"cal_freqs", calFreqs, {kDelivered / "CalFreqs.txt"}},
        {"generic_data", genericData, filesIn(kDelivered / "ModGenericData")},
        {"power_meter_script", powerMeterScript,
         {kDelivered / "Scripts/GSMScript.txt", kDelivered / "Scripts/CDMAScript.txt", kDelivered / "Scripts/WCDMAScript.txt"}},
        {"channel_file", channelFile, {kDelivered / "Scripts/NewerFreqFile.txt"}},
        {"option003_table", option003Table, {}},
        {"saved_report", savedReport, {}},
        {"bbgen_references", bbgenReferences, {}},
        {"instrument_reply", instrumentReply, {}},
        {"settings_file", settingsFile, {kDelivered / "Linkwright.ini"}},
        {"bench_file", benchFile, {kDelivered / "SimBench.ini"}},
        {"calibration_record", calibrationRecord, {}},
        };
        for (FuzzTarget& network : NetworkFuzzTargets())
            files.push_back(std::move(network));
        return files;
    }();
    return all;
}

}  // namespace

std::span<const FuzzTarget> FuzzTargets()
{
    return targets();
}

// Compares the characters of the whole name, case included. Gives null for an unknown name, which
// the caller has to check before running the target.
const FuzzTarget* FindFuzzTarget(std::string_view name)
{
    for (const FuzzTarget& target : targets()) {
        if (target.name == name)
            return &target;
    }
    return nullptr;
}

}  // namespace fuzzing
