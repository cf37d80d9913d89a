/*
 * Decides what a printed certificate will say about its issue and, when it is authorised, has the
 * register number it. A run already certified leads to a question: a copy reuses the stored entry,
 * a correction goes through the same dialog as a first certificate but names the number it
 * replaces. The dialog's answers become a register entry, and the entry becomes the particulars
 * for printing. A number is given only after the signatory's password matches, and nothing is
 * returned for printing until the register has been written.
 */
#include "results/certificate_issuing.h"

#include "platform/password_hash.h"
#include "platform/text.h"
#include "results/record_files.h"

namespace results {

// The key must come out the same each time for a run, since earlier certificates are found by
// comparing it; changing a run title would cut a run off from them. The lambda holds its own copy
// of the record, so the subject may outlive the argument.
CertificateSubject RunSubject(const RunRecord& record)
{
    return {RunKey(record.instruments.testSetSerial, record.started, RunKindTitle(record.kind)),
            record.instruments.testSetSerial,
            [record](const CertificateIssue& issue) { return RunCertificate(record, issue); }};
}

// Combines the stored entry with this session's settings: a copy keeps its number, names and
// conditions, but shows the program version and laboratory settings of today.
CertificateIssue CertificateIssuing::particulars(const IssuedCertificate& issued, bool copy) const
{
    CertificateIssue issue;
    issue.number = issued.number;
    issue.replaces = issued.replaces;
    issue.copy = copy;
    issue.issued = issued.issued;
    issue.engineer = issued.engineer;
    // The entry holds a plain signatory, the issue an optional one; an empty name is turned into
    // "none" so that the printed text treats it as a draft.
    if (!issued.signatory.name.empty())
        issue.signatory = issued.signatory;
    issue.customer = issued.customer;
    issue.place = issued.place;
    issue.temperatureC = issued.temperatureC;
    issue.humidityPercent = issued.humidityPercent;
    issue.programVersion = services_.programVersion;
    issue.metrology = services_.metrology;
    return issue;
}

std::optional<CertificateIssue> CertificateIssuing::issueFor(const CertificateSubject& subject)
{
    CertificateRegister certificates(services_.dataFolder);
    const std::vector<IssuedCertificate> issued = certificates.issuedFor(subject.run);
    // An empty list also results when the register cannot be read; the attempt to issue then reads
    // it again and refuses to give a number.
    if (issued.empty())
        return askAndIssue(subject, {});
    // Entries come oldest first, so the last is the one in force and the one a further correction
    // must replace.
    const IssuedCertificate& current = issued.back();
    const platform::Answer answer = services_.prompter.ask(
        {"Print Certificate",
         "Certificate " + current.number + " was issued for this run on " + current.issued +
             ".\n\nYes: print a copy of it, under the same number.\nNo: issue a corrected certificate, under a "
             "new number, that replaces it.\nCancel: print nothing.",
         platform::Buttons::YesNoCancel, platform::Icon::Question});
    if (answer == platform::Answer::Yes)
        return particulars(current, true);
    if (answer == platform::Answer::No)
        return askAndIssue(subject, current.number);
    return std::nullopt;
}

std::optional<CertificateIssue> CertificateIssuing::askAndIssue(const CertificateSubject& subject,
                                                                 const std::string& replaces)
{
    CertificateRegister certificates(services_.dataFolder);
    const std::vector<platform::SignatorySetting>& signatories = services_.metrology.laboratory.signatories;
    IssueDefaults defaults{engineer_, certificates.customerOf(subject.serial), place_, {}, replaces};
    // The order of the settings is kept because the dialog answers with an index, which is used
    // below on the settings' own list.
    for (const platform::SignatorySetting& s : signatories)
        defaults.signatories.push_back({s.name, s.role});
    // The list is captured by reference and belongs to this object, so the function must not be
    // called after the object is gone. The sign is tested before the cast, which would turn -1
    // into a huge index.
    defaults.passwordMatches = [&signatories](int index, const std::string& password) {
        return index >= 0 && static_cast<std::size_t>(index) < signatories.size() &&
               platform::PasswordMatches(signatories[static_cast<std::size_t>(index)].passwordHash, password);
    };
    const std::optional<IssueAnswers> answers = services_.ask(defaults);
    if (!answers || platform::trim(answers->engineer).empty())
        return std::nullopt;
    // Remembered before the password is checked, so that a refused attempt still offers the same
    // engineer and place next time.
    engineer_ = platform::trim(answers->engineer);
    place_ = answers->place;

    IssuedCertificate entry;
    entry.run = subject.run;
    entry.replaces = replaces;
    entry.issued = RecordTimeStamp(services_.localTime()).substr(0, 10);
    entry.engineer = engineer_;
    entry.customer = platform::trim(answers->customer);
    entry.serial = subject.serial;
    entry.place = answers->place;
    entry.temperatureC = answers->temperatureC;
    entry.humidityPercent = answers->humidityPercent;
    if (answers->signatory < 0 || static_cast<std::size_t>(answers->signatory) >= signatories.size())
        return particulars(entry, false);  // a draft: no number, nothing registered
    const platform::SignatorySetting& signatory = signatories[static_cast<std::size_t>(answers->signatory)];
    // The password is checked here whatever the dialog did with its own check, because this is the
    // last step before a number is used up.
    if (!platform::PasswordMatches(signatory.passwordHash, answers->password)) {
        services_.prompter.tell("Print Certificate", "That is not " + signatory.name +
                                                         "'s password: the certificate was not issued.");
        return std::nullopt;
    }
    entry.signatory = {signatory.name, signatory.role};
    // On success the register has filled in the entry's number, which the particulars below then
    // carry.
    const platform::WriteResult written = certificates.issue(entry);
    if (!written) {
        services_.prompter.tell("Print Certificate", "No certificate was issued: " + written.error);
        return std::nullopt;
    }
    return particulars(entry, false);
}

}  // namespace results
