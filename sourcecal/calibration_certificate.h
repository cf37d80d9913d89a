#pragma once

#include "results/certificate.h"
#include "results/certificate_issuing.h"
#include "sourcecal/calibration_record.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace sourcecal {

// What the test set's source was like before a calibration, as far as the records know: the
// verification of the same source and port made before it (after any earlier calibration of
// them), otherwise the factors the earlier calibration wrote.
struct AsFound {
    std::optional<results::RunRecord> verification;
    std::optional<CalibrationRecord> previous;
};

AsFound AsFoundFor(const std::filesystem::path& dataFolder, const CalibrationRecord& record);

// The certificate of a source calibration: the source as found, the cal factors measured and
// written, and the check of the source after the new factors (as left) with the expanded
// uncertainty of each reading, both decisions, and its error against frequency.
results::Certificate CalibrationCertificate(const CalibrationRecord& record, const AsFound& asFound,
                                            const results::CertificateIssue& issue);

// The record of a calibration exported as a run record's CSV is: the check after the new factors,
// then the factors measured and written at each frequency, with the certificate in force.
std::string CalibrationRecordCsv(const CalibrationRecord& record,
                                 const std::optional<results::IssuedCertificate>& certificate,
                                 const platform::UncertaintySettings& settings);

// A calibration to certify, with its source as found by the records in the data folder.
results::CertificateSubject CalibrationSubject(const std::filesystem::path& dataFolder, const CalibrationRecord& record);

// The test set's latest calibration or source verification, whichever came last; nothing when
// neither is recorded.
std::optional<results::CertificateSubject> LatestSourceSubject(const std::filesystem::path& dataFolder,
                                                               const std::string& serial);

}  // namespace sourcecal
