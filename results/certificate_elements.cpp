/*
 * Builds the wording of a certificate: its label and value rows, page header and footer, table of
 * standards and closing statements. Each function works from its arguments alone and keeps no
 * state, so the same run and issue give the same text on a copy as on the first print. Two things
 * steer the wording: an empty number or an absent signatory makes the certificate a draft, and a
 * list without standards swaps the table rows and the traceability claim for a statement that none
 * took part.
 */
#include "platform/text.h"
#include "results/certificate.h"

#include <algorithm>

namespace results {
namespace {

// An empty text prints as a dash, so the reader sees that nothing was recorded instead of a blank
// that could pass for a printing error.
std::string orDash(const std::string& text)
{
    return text.empty() ? "-" : text;
}

// The comparison is exact and case-sensitive, and a verdict other than these two yields "None". A
// new verdict for an unfinished run therefore needs its own case here, or the certificate will
// declare no departures.
std::string departures(const std::string& verdict)
{
    if (verdict == "ABORTED")
        return "The run was stopped before it finished: the results below are those it had, and the item's "
               "conformity is not stated by it.";
    if (verdict == "INCOMPLETE")
        return "Steps of the run did not complete (see the results marked FAIL without a reading): the item's "
               "conformity is not stated by it.";
    return "None";
}

std::string withinBounds(double value, double lowest, double highest, const char* unit)
{
    // The unit follows the upper bound only, and a value equal to either bound counts as inside.
    // With bounds of 18 and 28, a reading of 28 gets the plain bounds in brackets, while 28.5 gets
    // the "outside" wording.
    const std::string bounds = platform::formatGeneral(lowest, 6) + " to " + platform::formatGeneral(highest, 6) + unit;
    return value < lowest || value > highest ? " \u2014 outside the laboratory's bounds of " + bounds
                                             : " (bounds " + bounds + ")";
}

std::string conditions(const CertificateIssue& issue)
{
    const platform::LaboratorySettings& lab = issue.metrology.laboratory;
    std::string text;
    // Temperature and humidity are optional independently of each other, so either can read "not
    // recorded" while the other is still judged against the laboratory's bounds.
    if (issue.temperatureC)
        text = "Temperature " + platform::formatFixed(*issue.temperatureC, 1) + " \u00b0C" +
               withinBounds(*issue.temperatureC, lab.lowestTemperatureC, lab.highestTemperatureC, " \u00b0C");
    else
        text = "Temperature not recorded";
    text += "; ";
    if (issue.humidityPercent)
        text += "relative humidity " + platform::formatFixed(*issue.humidityPercent, 0) + " %" +
                withinBounds(*issue.humidityPercent, lab.lowestHumidityPercent, lab.highestHumidityPercent, " %");
    else
        text += "relative humidity not recorded";
    return text;
}

std::string numberField(const CertificateIssue& issue)
{
    // An empty number is what marks a draft here. The copy remark quotes the issue date, which for
    // a copy is the date of the original entry and not of the reprint.
    if (issue.number.empty())
        return std::string(kDraftMark) + " (no number is given to a draft)";
    return issue.number + (issue.copy ? " (copy of the certificate issued " + issue.issued + ")" : std::string());
}

}  // namespace

std::string ProcedureName(RunKind kind)
{
    switch (kind) {
    case RunKind::SourceVerification: return "LW-SV, RF source level verification with a power meter";
    case RunKind::PowerMeterVerification: return "LW-PMV, power measurement verification against a power meter";
    case RunKind::Option003: return "LW-O3, Option 003 loopback verification";
    case RunKind::Burstwise: return "BW-8PSK, 8PSK source verification over five bands";
    }
    // Reached for a kind without a case above; the empty text keeps the function defined for such
    // a value.
    return {};
}

std::string CertificateNumber(const std::optional<double>& value, int decimals)
{
    if (!value)
        return "-";
    // The sign is judged after rounding, on the printed digits. With one decimal, -0.04 becomes
    // "-0.0", holds nothing but "-", "0" and ".", and is printed "0.0"; -0.06 becomes "-0.1" and
    // keeps its sign.
    std::string text = platform::formatFixed(*value, decimals);
    // A value that rounds to zero has no sign.
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1);
    return text;
}

std::vector<std::pair<std::string, std::string>> CertificateFields(const CertifiedRun& run,
                                                                   const CertificateIssue& issue)
{
    const platform::LaboratorySettings& lab = issue.metrology.laboratory;
    // A start of "2026-12-14T09:30:00" with offset "+01:00" reads "2026-12-14 09:30:00
    // (UTC+01:00)". The offset has to bring its own sign, as none is added here.
    std::string when = run.started;
    std::replace(when.begin(), when.end(), 'T', ' ');
    if (!run.utcOffset.empty())
        when += " (UTC" + run.utcOffset + ")";
    const platform::RunInstruments& i = run.instruments;
    std::vector<std::pair<std::string, std::string>> fields{
        {"Laboratory", orDash(lab.name)},
        {"Address", orDash(lab.address)},
        {"Certificate number", numberField(issue)}};
    // The rows are built in two parts because this optional one belongs directly under the
    // certificate number; a first certificate has no such row at all, not one with a dash.
    if (!issue.replaces.empty())
        fields.push_back({"Replaces", "certificate " + issue.replaces + ", which this certificate corrects"});
    const std::vector<std::pair<std::string, std::string>> rest{
        {"Customer", orDash(issue.customer)},
        {"Item", "Wireless test set"},
        {"Model", orDash(i.testSetModel)},
        {"Serial number", orDash(i.testSetSerial)},
        {"Firmware", orDash(i.testSetFirmware)},
        {"Options", orDash(i.testSetOptions)},
        {"Run", run.title},
        {"Method", run.procedure + ", as " + orDash(run.program) + " performs it"},
        {"Departures from the method", departures(run.verdict)},
        {"Place", orDash(issue.place)},
        {"Conditions", conditions(issue)},
        {"Date of the work", when},
        {"Verdict of the run", run.verdict},
        {"Power meter", orDash(i.powerMeter)},
        {"Power sensor", orDash(i.sensor)},
        {"Signal generator", orDash(i.generator)},
        {"Performed by", orDash(issue.engineer)},
        {"Authorised by", issue.signatory ? issue.signatory->name + ", " + issue.signatory->role : kDraftMark},
        {"Date of issue", issue.issued},
        {"Issued with", issue.programVersion}};
    fields.insert(fields.end(), rest.begin(), rest.end());
    return fields;
}

std::string CertificatePageHeader(const CertificateIssue& issue)
{
    // Both a signatory and a number are needed before the header names a certificate; lacking
    // either, every page carries the draft mark instead.
    if (!issue.signatory || issue.number.empty())
        return kDraftMark;
    // With a laboratory name the header reads "Name — Certificate 000017 (copy)"; without one the
    // dash is dropped too, so the line does not open with a separator.
    const std::string& lab = issue.metrology.laboratory.name;
    return (lab.empty() ? std::string() : lab + " \u2014 ") + "Certificate " + issue.number +
           (issue.copy ? " (copy)" : "");
}

std::string CertificateFooter(const std::string& pageHeader, const std::string& run, const std::string& serial,
                              const std::string& started)
{
    return pageHeader + " — " + platform::trim(run) + ", " + orDash(serial) + ", " + started;
}

CertificateTable StandardsTable(const std::vector<StandardUse>& standards)
{
    // Cells must stay in the order of these six headings, since nothing but position ties them
    // together. Without standards the table has a single row of one cell, not six.
    CertificateTable table{"Standards used",
                           {"Standard", "Model", "Serial number", "Certificate", "Calibration due", "Status"},
                           {}};
    for (const StandardUse& u : standards)
        table.rows.push_back({u.role, orDash(u.model), orDash(u.serial), orDash(u.certificate), orDash(u.dueDate),
                              u.status});
    if (standards.empty())
        table.rows.push_back({"No external standard took part in this run."});
    return table;
}

std::vector<std::string> ClosingStatements(const std::vector<StandardUse>& standards)
{
    std::vector<std::string> notes;
    // Only standards that are not "In date" get a note of their own, ahead of the traceability
    // statement. Any status other than "Past due" is worded as not listed, so a further status
    // would need its own text.
    for (const StandardUse& u : standards)
        if (u.status != "In date")
            notes.push_back(u.role + " " + u.model + " " + u.serial + ": " +
                            (u.status == "Past due" ? "its calibration was due " + u.dueDate + "."
                                                    : std::string("not listed among the bench's standards.")));
    if (standards.empty()) {
        notes.push_back("Traceability: no external standard took part; the results are the test set's own "
                        "measurements and carry no traceability beyond its own calibration.");
    } else {
        std::string traced;
        // The separator is put before each standard except the first, giving "A; B" with none
        // trailing. A missing certificate is spelled out in words, because a dash after
        // "certificate" would leave the traceability statement unclear.
        for (const StandardUse& u : standards)
            traced += (traced.empty() ? "" : "; ") + u.role + " " + orDash(u.model) + " " + orDash(u.serial) +
                      ", certificate " + (u.certificate.empty() ? "not named in the settings" : u.certificate) +
                      ", due " + orDash(u.dueDate);
        notes.push_back("Traceability: the results are traceable to the SI through the standards used, each "
                        "calibrated by a laboratory under the certificate named: " + traced + ".");
    }
    // These two close the list whether or not standards were used; the end mark has to stay last,
    // so new statements belong above it.
    notes.push_back(kRelatesOnly);
    notes.push_back(kEndMark);
    return notes;
}

}  // namespace results
