#pragma once

#include "results/certificate.h"
#include "sourcecal/calibration_record.h"

#include <filesystem>
#include <functional>
#include <string>

namespace sourcecal {

// The certificate of a source calibration: the cal factors as found and as left, the check of the
// source after the new factors with the expanded uncertainty of each reading and both decisions,
// and the check's error against frequency.
results::Certificate CalibrationCertificate(const CalibrationRecord& record, const results::CertificateIssue& issue);

using CertificateMaker = std::function<results::Certificate(const results::CertificateIssue&)>;

// The certificate of the test set's latest calibration or source verification, whichever came
// last; empty when neither is recorded.
CertificateMaker LatestSourceCertificate(const std::filesystem::path& dataFolder, const std::string& serial);

}  // namespace sourcecal
