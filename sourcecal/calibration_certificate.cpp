#include "sourcecal/calibration_certificate.h"

#include "sourcecal/calibration_run.h"

namespace sourcecal {
namespace {

using results::CertificateNumber;

results::CertificateTable factorsTable(const CalibrationRecord& record, bool found)
{
    results::CertificateTable table{found ? "As found: cal factors the run measured" : "As left: cal factors written",
                                    {"Frequency (MHz)", "At 0 dB attenuation (dB)", "At 10 dB attenuation (dB)"},
                                    {}};
    for (const RecordFactor& f : record.factors)
        table.rows.push_back({CertificateNumber(f.megahertz, 1), CertificateNumber(found ? f.foundAt0Db : f.writtenAt0Db),
                              CertificateNumber(found ? f.foundAt10Db : f.writtenAt10Db)});
    return table;
}

}  // namespace

results::Certificate CalibrationCertificate(const CalibrationRecord& record, const results::CertificateIssue& issue)
{
    // The check after the new factors is a verification of the source as left: one run record's
    // points make its table, its decisions and its plot.
    results::RunRecord check;
    check.kind = results::RunKind::SourceVerification;
    check.started = record.started;
    check.instruments = {"T530", record.testSetSerial, record.testSetFirmware, record.testSetOptions,
                         record.powerMeter,   record.sensor,        {}};
    check.standards = record.standards;
    check.verdict = record.verdict;
    const std::string block = "RF Source " + std::to_string(record.source) + ", " + record.port;
    for (const RecordReading& r : record.verification)
        check.points.push_back({block, CertificateNumber(r.megahertz, 0) + " MHz, " + std::to_string(r.levelDbm) + " dBm",
                                r.megahertz, static_cast<double>(r.levelDbm), r.readingDbm, r.errorDb,
                                -record.verificationLimitDb, record.verificationLimitDb, "dBm", "", true, {r.readingDbm}});
    for (results::RunPoint& p : check.points)
        p.verdict = BeyondLimit(*p.error, record.verificationLimitDb) ? "FAIL" : "PASS";

    results::Certificate certificate = results::RunCertificate(check, issue);
    certificate.title = "Certificate of Calibration";
    certificate.fields = results::CertificateFields(CalibrationRunTitle(record), record.started, record.verdict,
                                                    check.instruments, issue);
    results::CertificateTable checked = std::move(certificate.tables.front());
    checked.title = "As left: the source checked after the new factors";
    certificate.tables = {factorsTable(record, true), factorsTable(record, false), std::move(checked)};
    certificate.footer = "T530 source calibration, " + record.testSetSerial + ", " + record.started;
    return certificate;
}

CertificateMaker LatestSourceCertificate(const std::filesystem::path& dataFolder, const std::string& serial)
{
    const RecordHistory calibrations = ReadAllRecords(dataFolder, serial);
    const std::optional<results::RunRecord> verification =
        results::LatestRunRecord(dataFolder, serial, results::RunKind::SourceVerification);
    const CalibrationRecord* calibration = nullptr;
    for (const CalibrationRecord& r : calibrations.records)
        if (calibration == nullptr || r.started >= calibration->started)
            calibration = &r;
    if (calibration != nullptr && (!verification || calibration->started > verification->started))
        return [record = *calibration](const results::CertificateIssue& issue) {
            return CalibrationCertificate(record, issue);
        };
    if (verification)
        return [record = *verification](const results::CertificateIssue& issue) {
            return results::RunCertificate(record, issue);
        };
    return {};
}

}  // namespace sourcecal
