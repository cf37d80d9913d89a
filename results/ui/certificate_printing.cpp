#include "results/ui/certificate_printing.h"

#include "platform/text.h"
#include "results/record_files.h"
#include "results/ui/certificate_printer.h"

#include <QInputDialog>
#include <QPrinter>

namespace results {

void CertificatePrinting::print(const std::function<Certificate(const CertificateIssue&)>& make)
{
    if (!engineer_) {
        const std::optional<std::string> name = services_.askEngineer();
        if (!name || platform::trim(*name).empty())
            return;
        engineer_ = platform::trim(*name);
    }
    const CertificateIssue issue{*engineer_, RecordTimeStamp(services_.localTime()).substr(0, 10),
                                 services_.programVersion, services_.metrology};
    const Certificate certificate = make(issue);
    const std::unique_ptr<QPrinter> printer = services_.chooser();
    if (!printer)
        return;
    if (!PrintCertificate(certificate, *printer))
        services_.prompter.tell("Notification", "The certificate could not be printed: the printer \"" +
                                                    printer->printerName().toStdString() +
                                                    "\" could not be started or did not finish the job.");
}

void CertificatePrinting::printLatest(const std::filesystem::path& dataFolder, const std::string& serial, RunKind kind)
{
    const std::optional<RunRecord> record = LatestRunRecord(dataFolder, serial, kind);
    if (!record) {
        services_.prompter.tell("Notification", "No " + RunKindInSentence(kind) + " of test set " + serial +
                                                    " has been recorded yet.");
        return;
    }
    print([&record](const CertificateIssue& issue) { return RunCertificate(*record, issue); });
}

CertificatePrinting::NameAsker EngineerNameDialog(QWidget* parent)
{
    return [parent]() -> std::optional<std::string> {
        bool ok = false;
        const QString name = QInputDialog::getText(parent, "Print Certificate",
                                                   "The engineer's name, as the certificates of this session "
                                                   "will carry it:",
                                                   QLineEdit::Normal, {}, &ok);
        if (!ok)
            return std::nullopt;
        return name.toStdString();
    };
}

}  // namespace results
