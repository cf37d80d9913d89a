#pragma once

#include "platform/ui/print_dialog.h"
#include "results/certificate_issuing.h"

#include <filesystem>
#include <string>

class QWidget;

namespace results {

// "Print Certificate...", one for the whole program session: the certificate's particulars are
// decided (a copy, a correction, a first or a draft), then it goes to the printer or PDF file the
// print dialog gives.
class CertificatePrinting {
public:
    CertificatePrinting(CertificateIssuing::Services services, platform::PrinterChooser chooser)
        : issuing_(std::move(services)), chooser_(std::move(chooser))
    {
    }

    // Nothing is printed when the engineer stops or cancels the print dialog; a number already
    // given stays given, and a printer that fails is told with the number to print a copy of.
    void print(const CertificateSubject& subject);

    // The certificate of the test set's latest run of a kind; the engineer is told when there is
    // none, or when a record could not be read.
    void printLatest(const std::filesystem::path& dataFolder, const std::string& serial, RunKind kind);

private:
    CertificateIssuing issuing_;
    platform::PrinterChooser chooser_;
};

// Asks for the certificate's particulars in a dialog over `parent`.
CertificateIssuing::Asker CertificateIssueDialog(QWidget* parent);

}  // namespace results
