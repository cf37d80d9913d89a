#include "results/certificate.h"

#include "platform/text.h"
#include "results/guarded_decision.h"
#include "results/standards_check.h"
#include "results/uncertainty.h"

#include <algorithm>

namespace results {
namespace {

std::string orDash(const std::string& text)
{
    return text.empty() ? "-" : text;
}

// The guarded decision of a point judged by limits, with the uncertainty the budget gives.
struct PointDecision {
    std::optional<double> expandedDb;
    std::string decision;
};

PointDecision decide(const RunPoint& point, const CertificateIssue& issue, const std::string& sensor)
{
    const std::optional<double> judged = point.judged();
    if (!judged)
        return {std::nullopt, "No reading"};
    if (!point.sensorReading) {
        // Without a budget the guard band is zero: the decision is the plain one.
        return {std::nullopt, "-"};
    }
    const UncertaintyBudget budget =
        PowerPointBudget(SensorUncertaintyFor(issue.metrology, sensor),
                         issue.metrology.sourceReflection.value_or(kDefaultSourceReflection), point.readings);
    if (!point.lower && !point.upper)
        return {budget.expandedDb, "-"};
    return {budget.expandedDb, DecisionText(DecideGuarded(*judged, point.lower, point.upper, budget.expandedDb))};
}

std::string budgetNote(const CertificateIssue& issue, const std::string& sensor)
{
    const SensorUncertainty s = SensorUncertaintyFor(issue.metrology, sensor);
    const double source = issue.metrology.sourceReflection.value_or(kDefaultSourceReflection);
    return "Uncertainty budget of a power reading (k = 2): sensor calibration factor " +
           platform::formatGeneral(s.calFactorPercent, 6) + " % (normal, k = 2), linearity " +
           platform::formatGeneral(s.linearityPercent, 6) + " % (rectangular), mismatch of source " +
           platform::formatGeneral(source, 6) + " and sensor " + platform::formatGeneral(s.reflection, 6) +
           " reflection coefficients (U-shaped), repeatability of the readings taken at the point (type A; "
           "none from a single reading).";
}

}  // namespace

std::string CertificateNumber(const std::optional<double>& value, int decimals)
{
    return value ? platform::formatFixed(*value, decimals) : "-";
}

std::vector<std::pair<std::string, std::string>> CertificateFields(const std::string& run, const std::string& started,
                                                                   const std::string& verdict,
                                                                   const RunInstruments& instruments,
                                                                   const CertificateIssue& issue)
{
    std::string when = started;
    std::replace(when.begin(), when.end(), 'T', ' ');
    return {{"Run", run},
            {"Started", when},
            {"Verdict", verdict},
            {"Test set", orDash(instruments.testSetModel)},
            {"Serial number", orDash(instruments.testSetSerial)},
            {"Firmware", orDash(instruments.testSetFirmware)},
            {"Options", orDash(instruments.testSetOptions)},
            {"Power meter", orDash(instruments.powerMeter)},
            {"Power sensor", orDash(instruments.sensor)},
            {"Signal generator", orDash(instruments.generator)},
            {"Engineer", orDash(issue.engineer)},
            {"Issued", issue.issued},
            {"Program", issue.programVersion}};
}

CertificateTable StandardsTable(const std::vector<StandardUse>& standards)
{
    CertificateTable table{"Standards used", {"Standard", "Model", "Serial number", "Calibration due", "Status"}, {}};
    for (const StandardUse& u : standards)
        table.rows.push_back({u.role, orDash(u.model), orDash(u.serial), orDash(u.dueDate), u.status});
    if (standards.empty())
        table.rows.push_back({"No external standard took part in this run."});
    return table;
}

Certificate RunCertificate(const RunRecord& record, const CertificateIssue& issue)
{
    Certificate certificate;
    certificate.title = "Certificate of Verification";
    certificate.fields = CertificateFields(RunKindTitle(record.kind), record.started, record.verdict,
                                           record.instruments, issue);
    certificate.standards = StandardsTable(record.standards);

    CertificateTable points{"Results",
                            {"Measurement", "Setting", "Reading", "Error", "Lower", "Upper", "Unit", "U (k=2)",
                             "Verdict", "Guarded decision"},
                            {}};
    std::string block;
    bool anyConditional = false;
    CertificatePlot plot{"Error against frequency", {}, 0};
    for (const RunPoint& p : record.points) {
        if (p.group != block) {
            block = p.group;
            points.rows.push_back({block});
        }
        const PointDecision d = decide(p, issue, record.instruments.sensor);
        anyConditional = anyConditional || d.decision.rfind("Conditional", 0) == 0;
        points.rows.push_back({p.name, CertificateNumber(p.settingDbm, 1), CertificateNumber(p.reading),
                               CertificateNumber(p.error), CertificateNumber(p.lower), CertificateNumber(p.upper), p.unit,
                               CertificateNumber(d.expandedDb), p.verdict, d.decision});
        if (p.frequencyMHz && p.error) {
            plot.points.emplace_back(*p.frequencyMHz, *p.error);
            plot.limitDb = std::max({plot.limitDb, p.upper.value_or(0), -p.lower.value_or(0)});
        }
    }
    certificate.tables.push_back(std::move(points));
    if (!plot.points.empty())
        certificate.plot = std::move(plot);

    certificate.notes.push_back(std::string("Decision rule: ") + kDecisionRule +
                                ". The verdict is the program's own judgement against the limits; the guarded "
                                "decision beside it says which results passed or failed only within their "
                                "uncertainty (conditional).");
    if (!record.instruments.sensor.empty() || !record.instruments.powerMeter.empty())
        certificate.notes.push_back(budgetNote(issue, record.instruments.sensor));
    if (anyConditional)
        certificate.notes.push_back("Some results lie within their expanded uncertainty of a limit: see the guarded "
                                    "decisions.");
    for (const StandardUse& u : record.standards)
        if (u.status != "In date")
            certificate.notes.push_back(u.role + " " + u.model + " " + u.serial + ": " +
                                        (u.status == "Past due" ? "its calibration was due " + u.dueDate + "."
                                                                : std::string("not listed among the bench's standards.")));
    certificate.footer = "T530 " + RunKindTitle(record.kind) + ", " + orDash(record.instruments.testSetSerial) +
                         ", " + record.started;
    return certificate;
}

}  // namespace results
