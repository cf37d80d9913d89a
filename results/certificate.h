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

struct PlotPoint {
    double megahertz = 0;
    double errorDb = 0;
    std::optional<double> expandedDb;  // drawn as an error bar

    bool operator==(const PlotPoint&) const = default;
};

struct CertificatePlot {
    std::string title;
    std::vector<PlotPoint> points;
    double limitDb = 0;  // drawn at ±; 0: none
};

struct Certificate {
    std::string title;
    // On every page above the content: the laboratory, the certificate's number, or the draft mark.
    std::string pageHeader;
    std::vector<std::pair<std::string, std::string>> fields;  // the header: name, value
    CertificateTable standards;
    std::vector<CertificateTable> tables;
    std::optional<CertificatePlot> plot;
    std::vector<std::string> notes;       // the rules, the budget, what stands out
    std::vector<std::string> statements;  // traceability, what the results relate to; the end mark last
    std::string footer;                   // beside the page numbers
};

struct Signatory {
    std::string name;
    std::string role;

    bool operator==(const Signatory&) const = default;
};

// Who issues the certificate, under which number, and what the engineer said about the work.
struct CertificateIssue {
    std::string number;    // empty for a draft
    std::string replaces;  // the number of the certificate this one corrects
    bool copy = false;     // a second print of a certificate already issued
    std::string issued;    // "2026-12-14"
    std::string engineer;  // who did the work
    std::optional<Signatory> signatory;  // who authorised it; nothing: a draft
    std::string customer;
    std::string place;  // "At the laboratory", "On site: <where>"
    std::optional<double> temperatureC;
    std::optional<double> humidityPercent;
    std::string programVersion;  // of the program issuing it
    // The laboratory, and the budget for records made before budgets were kept with them.
    platform::MetrologySettings metrology;
};

inline constexpr const char* kDraftMark = "DRAFT \u2014 not authorised";
inline constexpr const char* kEndMark = "End of certificate";
inline constexpr const char* kRelatesOnly = "The results relate only to the item calibrated.";

// What a certificate says about the run it certifies, whatever its kind.
struct CertifiedRun {
    std::string title;      // "Source verification", "Source calibration, RF Source 1, RF IN/OUT"
    std::string procedure;  // the program's procedure for this kind of run
    std::string program;    // the program and version that ran it
    std::string started;
    std::string utcOffset;
    std::string verdict;
    platform::RunInstruments instruments;
};

// The procedure a kind of run follows, as certificates name it.
std::string ProcedureName(RunKind kind);

// The header fields every certificate has: the laboratory, the number, the customer and the item,
// the method and any departure from it, the place and conditions, the dates, the instruments,
// and who did and who authorised the work.
std::vector<std::pair<std::string, std::string>> CertificateFields(const CertifiedRun& run,
                                                                   const CertificateIssue& issue);

// "DRAFT — not authorised" for a draft, otherwise the laboratory and the number.
std::string CertificatePageHeader(const CertificateIssue& issue);

// The line beside every page's number: the certificate's number or draft mark, the run, the
// test set's serial number and the run's start.
std::string CertificateFooter(const std::string& pageHeader, const std::string& run, const std::string& serial,
                              const std::string& started);

// The standards table: each standard with its due date, its certificate and where it stood when
// the run started.
CertificateTable StandardsTable(const std::vector<StandardUse>& standards);

// A number as the certificate prints it: fixed decimals, a point, never "-0.000"; "-" for none.
std::string CertificateNumber(const std::optional<double>& value, int decimals = 3);

// The statements that end every certificate: standards out of date, traceability, what the
// results relate to, and the end mark.
std::vector<std::string> ClosingStatements(const std::vector<StandardUse>& standards);

// The budget a record's sensor readings carry: the one kept with it, or for a record made before
// budgets were kept, the settings' of the day.
PowerBudgetBasis BudgetOf(const RunRecord& record, const platform::UncertaintySettings& settings);

// A point's expanded uncertainty and guarded decision: "-" for a value not judged against a sensor
// reading or without limits, "No reading" for none.
struct PointJudgement {
    std::optional<double> expandedDb;
    std::string decision;
};
PointJudgement JudgePoint(const RunPoint& point, const PowerBudgetBasis& basis);

// The certificate of a verification run: its points block by block with the expanded uncertainty
// of each value judged against a sensor reading and both decisions (the verdict as judged, and the
// guarded decision with its rule named), and the errors judged against a sensor against frequency.
Certificate RunCertificate(const RunRecord& record, const CertificateIssue& issue);

}  // namespace results
