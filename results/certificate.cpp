/*
 * Turns a stored run into a certificate: header fields, standards, a results table, an optional
 * error plot and explanatory notes. One uncertainty budget is chosen for the whole record, and
 * each point is then judged against it together with its own readings. While the rows are built,
 * flags collect which situations occurred, and the notes after the loop are added according to
 * them. The guarded decision stands beside the run's own verdict and does not replace it.
 */
#include "results/certificate.h"

#include "platform/text.h"
#include "results/guarded_decision.h"
#include "results/standards_check.h"
#include "results/uncertainty.h"

#include <algorithm>
#include <cmath>

namespace results {
namespace {

// Shows the usual divisors as roots. The tolerance accepts a computed square root but not a
// rounded one: 1.732 is about 0.00005 away from the root of 3, so it is printed as a number.
std::string divisorText(double divisor)
{
    if (std::fabs(divisor - std::sqrt(3.0)) < 1e-9)
        return "\u221a3";
    if (std::fabs(divisor - std::sqrt(2.0)) < 1e-9)
        return "\u221a2";
    return platform::formatGeneral(divisor, 4);
}

std::string budgetNote(const PowerBudgetBasis& basis, bool kept)
{
    // Each term brings its own leading "; ", so the list joins straight on to the sentence before
    // it and an empty list leaves no stray separator.
    std::string terms;
    for (const UncertaintyTerm& t : basis.terms)
        terms += "; " + t.name + " (" + t.distribution + ") " + platform::formatFixed(t.limitDb, 4) + " dB \u00f7 " +
                 divisorText(t.divisor) + " = " + platform::formatFixed(t.standardDb, 4) + " dB";
    const SensorUncertainty& s = basis.sensor;
    return std::string("Uncertainty budget of a power reading") + (kept ? ", as kept with the run" : "") +
           ": sensor " + (basis.sensorModel.empty() ? std::string("not named") : basis.sensorModel) +
           " with its calibration factor known to " + platform::formatGeneral(s.calFactorPercent, 6) + " % (" +
           (s.calFactorIsLimit ? "a data-sheet limit" : "expanded, k = 2, from its certificate") + "), linearity " +
           platform::formatGeneral(s.linearityPercent, 6) + " %, reflection coefficient " +
           platform::formatGeneral(s.reflection, 6) + "; the " + basis.source + " feeding it has a reflection "
           "coefficient of " + platform::formatGeneral(basis.sourceReflection, 6) + terms +
           "; repeatability of the readings taken at the point (type A; none from a single reading).";
}

}  // namespace

// A budget kept with the run wins over the settings, so changing the settings later does not alter
// what that run's certificate states. Without one, the basis is built from the settings, the
// sensor and whether the run verified a power meter.
PowerBudgetBasis BudgetOf(const RunRecord& record, const platform::UncertaintySettings& settings)
{
    return record.budget ? *record.budget
                         : BudgetBasisFor(settings, record.instruments.sensor,
                                          record.kind == RunKind::PowerMeterVerification);
}

// The checks run from least to most known: no value, no sensor reading, no limits, then a full
// decision. An uncertainty is returned only for a sensor reading, and a decision against limits
// only when there is an uncertainty to guard with.
PointJudgement JudgePoint(const RunPoint& point, const PowerBudgetBasis& basis)
{
    // The value exactly as the run judged it: the two decisions must not disagree over a rounding.
    const std::optional<double> judged = point.judgedAsRun();
    if (!judged)
        return {std::nullopt, "No reading"};
    if (!point.sensorReading)
        return {std::nullopt, "-"};
    // The terms are shared by the whole record but the readings are this point's own, so U can
    // differ from row to row.
    const UncertaintyBudget budget = PointBudget(basis.terms, point.readings);
    if (!point.lower && !point.upper)
        return {budget.expandedDb, "-"};
    // One limit is enough to get here. For example, an error of 0.15 dB against an upper limit of
    // 0.20 with U at 0.08 is inside by 0.05, less than U, and so a conditional pass.
    return {budget.expandedDb, DecisionText(DecideGuarded(*judged, point.lower, point.upper, budget.expandedDb))};
}

Certificate RunCertificate(const RunRecord& record, const CertificateIssue& issue)
{
    Certificate certificate;
    certificate.title = "Certificate of Verification";
    certificate.pageHeader = CertificatePageHeader(issue);
    certificate.fields = CertificateFields({RunKindTitle(record.kind), ProcedureName(record.kind), record.program,
                                            record.started, record.utcOffset, record.verdict, record.instruments},
                                           issue);
    certificate.standards = StandardsTable(record.standards);

    // A record made before budgets were kept with runs is certified with today's settings, and says so.
    const PowerBudgetBasis basis = BudgetOf(record, issue.metrology.uncertainty);
    CertificateTable points{"Results",
                            {"Measurement", "Setting (dBm)", "Reading", "Error", "Lower", "Upper", "Unit", "U (k=2)",
                             "Verdict", "Guarded decision"},
                            {}};
    // A heading row of one cell is added whenever the group differs from the previous point's.
    // Points must therefore arrive grouped: the order A, B, A would print the heading A twice.
    std::string block;
    bool anyConditional = false;
    bool anySensor = false;
    bool anyUnstated = false;
    CertificatePlot plot{"Error against frequency", {}, 0};
    for (const RunPoint& p : record.points) {
        if (p.group != block) {
            block = p.group;
            points.rows.push_back({block});
        }
        const PointJudgement d = JudgePoint(p, basis);
        // Matches the start of the decision text, which covers both the conditional pass and the
        // conditional fail. It relies on DecisionText beginning those two with this word.
        anyConditional = anyConditional || d.decision.rfind("Conditional", 0) == 0;
        anySensor = anySensor || (p.sensorReading && p.judged());
        // A point without any value also lacks an uncertainty, but its decision already says "No
        // reading", so it does not call for the note about "-".
        anyUnstated = anyUnstated || (!d.expandedDb && p.judged());
        // The error and its limits are in dB whatever the reading is in.
        const std::string reading = CertificateNumber(p.reading) + (p.error && p.reading ? " " + p.unit : "");
        // With an error present the Unit column says dB and the reading carries its own unit
        // inside its cell. Without one the Unit column gives the reading's unit.
        points.rows.push_back({p.name, CertificateNumber(p.settingDbm, 1), reading, CertificateNumber(p.error),
                               CertificateNumber(p.lower), CertificateNumber(p.upper), p.error ? "dB" : p.unit,
                               CertificateNumber(d.expandedDb), p.verdict, d.decision});
        // What is plotted is the error judged against a sensor reading, whichever field holds it.
        if (p.frequencyMHz && p.sensorReading && p.judged()) {
            plot.points.push_back({*p.frequencyMHz, *p.judged(), d.expandedDb});
            // Keeps the widest limit seen, as a size: limits of -0.25 and 0.20 give 0.25. A
            // missing limit counts as 0 and so never widens it.
            plot.limitDb = std::max({plot.limitDb, p.upper.value_or(0), -p.lower.value_or(0)});
        }
    }
    certificate.tables.push_back(std::move(points));
    // A run with no judged sensor reading that has a frequency gets no plot, rather than an empty
    // one.
    if (!plot.points.empty())
        certificate.plot = std::move(plot);

    certificate.notes.push_back(
        std::string("Decision rule: ") + kDecisionRule +
        ". A result inside its limits by at least U passes; inside but nearer a limit than U is a conditional "
        "pass; outside by no more than U a conditional fail; further outside a fail. The verdict column is the "
        "program's own simple acceptance against the same limits (w = 0), judged on the value as the run "
        "rounded it, as the guarded decision is.");
    certificate.notes.push_back("The expanded uncertainty U is the combined standard uncertainty multiplied by the "
                                "coverage factor k = 2, which for a normal distribution gives a coverage probability "
                                "of about 95 %.");
    if (anyUnstated)
        certificate.notes.push_back(
            "A \"-\" in the U (k=2) column: the value was not judged against a power sensor's reading (the test "
            "set's own measurement, or the sensor's reading used only as the reference of the rows after it), so no "
            "uncertainty is stated and the verdict alone applies; in the guarded decision column it also marks a "
            "value without limits.");
    // The budget is explained only when some row was judged against a sensor reading, since no
    // other row states a U.
    if (anySensor) {
        certificate.notes.push_back(budgetNote(basis, record.budget.has_value()));
        if (!record.budget)
            certificate.notes.push_back("This record was made before the budget was kept with each run: the "
                                        "uncertainties are those of the settings on " + issue.issued + ".");
    }
    if (anyConditional)
        certificate.notes.push_back("Some results lie within their expanded uncertainty of a limit: see the guarded "
                                    "decisions.");
    certificate.statements = ClosingStatements(record.standards);
    // Reuses the page header set at the top, so that must be filled in first.
    certificate.footer = CertificateFooter(certificate.pageHeader, record.instruments.testSetModel + " " +
                                                                         RunKindTitle(record.kind),
                                           record.instruments.testSetSerial, record.started);
    return certificate;
}

}  // namespace results
