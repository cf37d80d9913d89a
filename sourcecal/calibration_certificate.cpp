/*
 * Turns a stored source calibration into its certificate and its CSV export, and picks the run by
 * which a test set is certified. The check after the new factors is first recast as a verification
 * run record, so that the run certificate code builds its table, decisions and plot; the
 * calibration's own tables are then put before it. The state before the calibration comes from the
 * records in the data folder, found by comparing start times as text, which works because they
 * share one fixed-width form with the year first.
 */
#include "sourcecal/calibration_certificate.h"

#include "results/record_csv.h"
#include "sourcecal/calibration_run.h"

namespace sourcecal {
namespace {

using results::CertificateNumber;

constexpr const char* kUnstoredDeparture =
    "The new cal factors were not stored in the test set's non-volatile memory: they were in use only until it "
    "was next switched off, so the source was not left as the check after them found it, and no as-left state is "
    "stated.";

// This text is the group name of the check's points and also the key by which AsFoundFor
// recognises a verification of the same source and port. It has to stay equal to the group that
// verification records carry, such as "RF Source 1, RF IN/OUT".
std::string block(const CalibrationRecord& record)
{
    return "RF Source " + std::to_string(record.source) + ", " + record.port;
}

results::CertificateTable factorsTable(const CalibrationRecord& record)
{
    results::CertificateTable table{"Calibration: cal factors measured and written",
                                    {"Frequency (MHz)", "Measured at 0 dB att. (dB)", "Measured at 10 dB att. (dB)",
                                     "Written at 0 dB att. (dB)", "Written at 10 dB att. (dB)"},
                                    {}};
    for (const RecordFactor& f : record.factors)
        table.rows.push_back({CertificateNumber(f.megahertz, 1), CertificateNumber(f.foundAt0Db),
                              CertificateNumber(f.foundAt10Db), CertificateNumber(f.writtenAt0Db),
                              CertificateNumber(f.writtenAt10Db)});
    return table;
}

// Without a verification before it, the calibration's as-found state is not measured: what the
// records know is the factors the test set held, as the earlier calibration wrote them.
results::CertificateTable heldFactorsTable(const std::optional<CalibrationRecord>& previous)
{
    results::CertificateTable table{"As found",
                                    {"Frequency (MHz)", "At 0 dB attenuation (dB)", "At 10 dB attenuation (dB)"},
                                    {{std::string("No as-found measurement was made: the calibration measures the source "
                                                  "with its correction off, so the errors it had before are not known. ") +
                                      (previous ? "The cal factors the test set held, as the calibration of " +
                                                      previous->started.substr(0, 10) + " wrote them:"
                                                : std::string("No earlier calibration of this source and port is "
                                                              "recorded."))}}};
    // The written factors are listed, not the found ones, since they are what the earlier run put
    // into the file. A run that ended before writing left them unset.
    if (previous)
        for (const RecordFactor& f : previous->factors)
            table.rows.push_back({CertificateNumber(f.megahertz, 1), CertificateNumber(f.writtenAt0Db),
                                  CertificateNumber(f.writtenAt10Db)});
    return table;
}

// The check after the new factors is a verification of the source as left: one run record's
// points make its table, its decisions and its plot.
results::RunRecord checkAsLeft(const CalibrationRecord& record)
{
    results::RunRecord check;
    check.kind = results::RunKind::SourceVerification;
    check.started = record.started;
    check.utcOffset = record.utcOffset;
    check.program = record.program;
    check.instruments = {record.testSetModel, record.testSetSerial, record.testSetFirmware, record.testSetOptions,
                         record.powerMeter,   record.sensor,        {}};
    check.standards = record.standards;
    check.verdict = record.verdict;
    check.budget = record.budget;
    // The members are given by position: set level, reading, error, then the limits on both sides
    // of zero error. A change to the order of RunPoint's members has to be followed here and in
    // CalibrationRecordCsv.
    for (const RecordReading& r : record.verification)
        check.points.push_back({block(record), CertificateNumber(r.megahertz, 0) + " MHz, " + std::to_string(r.levelDbm) + " dBm",
                                r.megahertz, static_cast<double>(r.levelDbm), r.readingDbm, r.errorDb,
                                -record.verificationLimitDb, record.verificationLimitDb, "dBm", "", true, {r.readingDbm}});
    // The decision uses the same BeyondLimit as the run, so window and certificate agree on a
    // point: with a limit of 0.5 dB, 0.5 passes and 0.501 fails. The error can be dereferenced
    // because the loop above sets it for each point.
    for (results::RunPoint& p : check.points)
        p.verdict = BeyondLimit(*p.error, record.verificationLimitDb) ? "FAIL" : "PASS";
    return check;
}

}  // namespace

// Works in two steps: the nearest earlier calibration of the same source and port, then a
// verification made between that one and `record`. With calibrations in January and June, a
// verification from March shows what June found; one from the December before does not, as
// January's factors came after it.
AsFound AsFoundFor(const std::filesystem::path& dataFolder, const CalibrationRecord& record)
{
    AsFound found;
    // The history is oldest first, so the last assignment leaves the nearest earlier run. The
    // strict comparison also keeps `record` itself, if it is already saved, from becoming its own
    // predecessor.
    for (const CalibrationRecord& r : ReadHistory(dataFolder, record.testSetSerial, record.source, record.port, 100).records)
        if (r.started < record.started)
            found.previous = r;
    const std::string since = found.previous ? found.previous->started : std::string();
    for (const results::RunRecord& r : results::ReadRunRecords(dataFolder, record.testSetSerial).records)
        if (r.kind == results::RunKind::SourceVerification && r.started > since && r.started < record.started &&
            !r.points.empty() && r.points.front().group == block(record))
            found.verification = r;
    return found;
}

results::Certificate CalibrationCertificate(const CalibrationRecord& record, const AsFound& asFound,
                                            const results::CertificateIssue& issue)
{
    const results::RunRecord asLeftCheck = checkAsLeft(record);
    results::Certificate certificate = results::RunCertificate(asLeftCheck, issue);
    certificate.title = "Certificate of Calibration";
    certificate.fields = results::CertificateFields(
        {CalibrationRunTitle(record), "LW-SC, RF source calibration with a power meter", record.program,
         record.started, record.utcOffset, record.verdict, asLeftCheck.instruments},
        issue);
    // Moved out before clear() destroys the vector's contents; it goes back in last, behind the
    // as-found and factor tables.
    results::CertificateTable asLeft = std::move(certificate.tables.front());
    asLeft.title = "As left: the source checked after the new factors";
    certificate.tables.clear();
    // Factors that were never stored were gone at the test set's next power cycle: the source was
    // not left as the check found it, and the certificate must not say it was.
    const bool unstored = record.factorsStored == false;
    // An empty factorsStored does not compare equal to false, so a record for which no one was
    // asked keeps its as-left table and plot.
    if (unstored) {
        // The entries are matched by label, so these two texts must stay the ones
        // CertificateFields writes. A departure that was already stated is kept behind the new
        // sentence, while a plain "None" is replaced.
        for (auto& [name, value] : certificate.fields) {
            if (name == "Verdict of the run")
                value += " (the new cal factors were not stored)";
            else if (name == "Departures from the method")
                value = std::string(kUnstoredDeparture) + (value == "None" ? "" : " " + value);
        }
        certificate.plot.reset();
    }
    if (asFound.verification) {
        results::CertificateTable verified = results::RunCertificate(*asFound.verification, issue).tables.front();
        // A start of "2026-12-13T09:05:07" becomes "2026-12-13 09:05:07": both cuts leave out the
        // "T" at index 10.
        verified.title = "As found: the source verified before the calibration (" +
                         asFound.verification->started.substr(0, 10) + " " + asFound.verification->started.substr(11) +
                         ")";
        certificate.tables.push_back(std::move(verified));
    } else {
        certificate.tables.push_back(heldFactorsTable(asFound.previous));
    }
    certificate.tables.push_back(factorsTable(record));
    if (!unstored)
        certificate.tables.push_back(std::move(asLeft));
    certificate.footer = results::CertificateFooter(certificate.pageHeader, record.testSetModel + " source calibration",
                                                    record.testSetSerial, record.started);
    return certificate;
}

std::string CalibrationRecordCsv(const CalibrationRecord& record,
                                 const std::optional<results::IssuedCertificate>& certificate,
                                 const platform::UncertaintySettings& settings)
{
    results::RunRecord rows = checkAsLeft(record);
    for (const RecordFactor& f : record.factors) {
        const std::string frequency = CertificateNumber(f.megahertz, 1) + " MHz, ";
        // A frequency adds four rows: measured at 0 and 10 dB, then written at 0 and 10 dB. They
        // carry no nominal value, error or limits, as a factor is not judged here.
        for (const auto& [group, at0, at10] : {std::tuple("Cal factors measured", f.foundAt0Db, f.foundAt10Db),
                                               std::tuple("Cal factors written", f.writtenAt0Db, f.writtenAt10Db)}) {
            rows.points.push_back({group, frequency + "0 dB attenuation", f.megahertz, {}, at0, {}, {}, {}, "dB", "",
                                   false, {}});
            rows.points.push_back({group, frequency + "10 dB attenuation", f.megahertz, {}, at10, {}, {}, {}, "dB",
                                   "", false, {}});
        }
    }
    return results::RecordCsv(CalibrationRunTitle(record), rows, certificate, settings);
}

results::CertificateSubject CalibrationSubject(const std::filesystem::path& dataFolder, const CalibrationRecord& record)
{
    // The closure holds copies of the record and of the as-found state read now, so it can be
    // called after the caller's record is gone, and records added in between do not change what it
    // certifies.
    return {results::RunKey(record.testSetSerial, record.started, CalibrationRunTitle(record)), record.testSetSerial,
            [record, asFound = AsFoundFor(dataFolder, record)](const results::CertificateIssue& issue) {
                return CalibrationCertificate(record, asFound, issue);
            }};
}

std::optional<results::CertificateSubject> LatestSourceSubject(const std::filesystem::path& dataFolder,
                                                               const std::string& serial)
{
    const RecordHistory calibrations = ReadAllRecords(dataFolder, serial);
    const std::optional<results::RunRecord> verification =
        results::LatestRunRecord(dataFolder, serial, results::RunKind::SourceVerification);
    const CalibrationRecord* calibration = nullptr;
    // `calibration` points into `calibrations`, which must stay unchanged until CalibrationSubject
    // has copied the record. Of two runs with the same start, the later in the list is taken.
    for (const CalibrationRecord& r : calibrations.records)
        if (calibration == nullptr || r.started >= calibration->started)
            calibration = &r;
    // The calibration has to be strictly later, so a tie goes to the verification. A test set
    // calibrated at 09:00 and verified at 11:00 is certified by its verification.
    if (calibration != nullptr && (!verification || calibration->started > verification->started))
        return CalibrationSubject(dataFolder, *calibration);
    if (verification)
        return results::RunSubject(*verification);
    return std::nullopt;
}

}  // namespace sourcecal
