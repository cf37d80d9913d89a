/*
 * Takes a certificate from the choice of its particulars to the printer. print() first lets
 * issuing_ settle the issue, then makes the certificate from it, and only then asks for a printer,
 * so a number may already be given when printing is cancelled or fails. printLatest() reads the
 * test set's records, picks one of the wanted kind and hands it to print().
 */
#include "results/ui/certificate_printing.h"

#include "results/ui/certificate_printer.h"

#include <QPrinter>

namespace results {

void CertificatePrinting::print(const CertificateSubject& subject)
{
    const std::optional<CertificateIssue> issue = issuing_.issueFor(subject);
    if (!issue)
        return;
    const Certificate certificate = subject.make(*issue);
    const std::unique_ptr<QPrinter> printer = chooser_();
    // Empty for a draft, which has no number, and for a copy, whose number was given earlier.
    // Otherwise it ends both failure messages below, so that the engineer prints a copy.
    const std::string given = issue->number.empty() || issue->copy
                                  ? std::string()
                                  : " Certificate " + issue->number + " is issued: print a copy of it.";
    if (!printer) {
        // Cancelling is silent unless a new number was given.
        if (!given.empty())
            issuing_.prompter().tell("Notification", "The certificate was not printed." + given);
        return;
    }
    if (!PrintCertificate(certificate, *printer))
        issuing_.prompter().tell("Notification", "The certificate could not be printed: the printer \"" +
                                                     printer->printerName().toStdString() +
                                                     "\" could not be started or did not finish the job." + given);
}

void CertificatePrinting::printLatest(const std::filesystem::path& dataFolder, const std::string& serial, RunKind kind)
{
    const RunRecordHistory history = ReadRunRecords(dataFolder, serial);
    // Points into `history`, which must stay alive and unchanged until the end of this function.
    const RunRecord* latest = nullptr;
    // The last match wins, so this counts on the records being ordered from oldest to newest.
    for (const RunRecord& r : history.records)
        if (r.kind == kind)
            latest = &r;
    std::string unread;
    for (const std::string& error : history.errors)
        unread += "\n" + error;
    if (latest == nullptr) {
        issuing_.prompter().tell("Notification", "No " + RunKindInSentence(kind) + " of test set " + serial +
                                                     " has been recorded yet." +
                                                     (unread.empty() ? "" : "\n\nThese records could not be read:" +
                                                                                unread));
        return;
    }
    // A damaged record may be a later run than the one certified: the engineer must know.
    if (!unread.empty())
        issuing_.prompter().tell("Notification", "These records could not be read:" + unread +
                                                     "\n\nThe certificate is of the latest that could, started " +
                                                     latest->started + ".");
    print(RunSubject(*latest));
}

}  // namespace results
