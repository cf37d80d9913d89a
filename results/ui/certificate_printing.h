#pragma once

#include "platform/metrology_settings.h"
#include "platform/prompter.h"
#include "platform/ui/print_dialog.h"
#include "results/certificate.h"

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace results {

// "Print Certificate...", one for the whole program session: the engineer's name is asked the
// first time and kept, then each certificate goes to the printer or PDF file the print dialog
// gives.
class CertificatePrinting {
public:
    using NameAsker = std::function<std::optional<std::string>()>;

    struct Services {
        platform::Prompter& prompter;
        platform::PrinterChooser chooser;
        NameAsker askEngineer;
        std::function<std::tm()> localTime;
        std::string programVersion;  // "Linkwright B.04.06"
        platform::MetrologySettings metrology;
    };

    explicit CertificatePrinting(Services services) : services_(std::move(services)) {}

    // Makes the certificate for this issue and prints it. Nothing is printed when the engineer
    // gives no name or cancels the print dialog; a printer that fails is told.
    void print(const std::function<Certificate(const CertificateIssue&)>& make);

    // The certificate of the test set's latest run of a kind; the engineer is told when there is none.
    void printLatest(const std::filesystem::path& dataFolder, const std::string& serial, RunKind kind);

    const std::optional<std::string>& engineer() const { return engineer_; }

private:
    Services services_;
    std::optional<std::string> engineer_;
};

// Asks for the engineer's name in a small input dialog over `parent`.
CertificatePrinting::NameAsker EngineerNameDialog(QWidget* parent);

}  // namespace results
