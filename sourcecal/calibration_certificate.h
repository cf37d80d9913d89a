#pragma once

#include "results/certificate.h"
#include "sourcecal/calibration_record.h"

namespace sourcecal {

// The certificate of a source calibration: the cal factors as found and as left, the check of the
// source after the new factors with the expanded uncertainty of each reading and both decisions,
// and the check's error against frequency.
results::Certificate CalibrationCertificate(const CalibrationRecord& record, const results::CertificateIssue& issue);

}  // namespace sourcecal
