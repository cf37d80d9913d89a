#pragma once

#include "platform/metrology_settings.h"
#include "results/run_record.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace results {

// A certificate laid out as data: what the printed page shows, in order, so the text can be
// checked without a printer and one painter prints every kind.
struct CertificateTable {
    std::string title;
    std::vector<std::string> headings;
    // A row of one cell is a block heading across the table.
    std::vector<std::vector<std::string>> rows;
};

struct CertificatePlot {
    std::string title;
    std::vector<std::pair<double, double>> points;  // (MHz, dB)
    double limitDb = 0;                             // drawn at ±; 0: none
};

struct Certificate {
    std::string title;
    std::vector<std::pair<std::string, std::string>> fields;  // the header: name, value
    CertificateTable standards;
    std::vector<CertificateTable> tables;
    std::optional<CertificatePlot> plot;
    std::vector<std::string> notes;  // the decision rule, the budget's terms, what stands out
    std::string footer;              // beside the page numbers
};

// Who issues the certificate, when, and what the budget is made of.
struct CertificateIssue {
    std::string engineer;
    std::string issued;          // "2026-12-14"
    std::string programVersion;  // of the program issuing it
    platform::MetrologySettings metrology;
};

// The header fields every certificate has: the run, the instruments, the engineer and the date.
std::vector<std::pair<std::string, std::string>> CertificateFields(const std::string& run, const std::string& started,
                                                                   const std::string& verdict,
                                                                   const RunInstruments& instruments,
                                                                   const CertificateIssue& issue);

// The standards table: each standard with its due date and where it stood when the run started.
CertificateTable StandardsTable(const std::vector<StandardUse>& standards);

// A number as the certificate prints it: fixed decimals, a point; "-" for none.
std::string CertificateNumber(const std::optional<double>& value, int decimals = 3);

// The certificate of a verification run: its points block by block with the expanded uncertainty
// of each sensor reading and both decisions (the verdict as judged, and the guarded decision with
// its rule named), and the error against frequency when the points have both.
Certificate RunCertificate(const RunRecord& record, const CertificateIssue& issue);

}  // namespace results
