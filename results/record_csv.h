#pragma once

#include "platform/metrology_settings.h"
#include "results/certificate_register.h"
#include "results/run_record.h"

#include <optional>
#include <string>
#include <vector>

namespace results {

// The export of a record for a laboratory's own system: a heading row, then one row per point,
// each carrying the run's fields and its certificate's, so that any one row says everything about
// its measurement: its expanded uncertainty and guarded decision as the certificate gives them,
// and the certificate in force for the run (number, engineer, signatory) when one was issued.
// Numbers are written with a point and as many digits as read back to the same value; the start
// carries its offset from UTC when the record kept it.
std::string RunRecordCsv(const RunRecord& record, const std::optional<IssuedCertificate>& certificate,
                         const platform::UncertaintySettings& settings);

// The same rows under another run's title ("Source calibration, RF Source 1, RF IN/OUT").
std::string RecordCsv(const std::string& runTitle, const RunRecord& record,
                      const std::optional<IssuedCertificate>& certificate, const platform::UncertaintySettings& settings);

extern const std::vector<std::string> kRunRecordCsvColumns;

}  // namespace results
