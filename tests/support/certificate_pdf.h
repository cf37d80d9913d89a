#pragma once

#include "command_output.h"
#include "platform/password_hash.h"
#include "platform/prompter.h"
#include "results/ui/certificate_printing.h"
#include "temp_folder.h"

#include <QPrinter>

#include <filesystem>
#include <memory>
#include <string>

namespace testing_support {

inline constexpr const char* kSignatoryPassword = "sign-off";

// The laboratory a certificate test issues for: one signatory, R. Quality, whose password is
// kSignatoryPassword.
inline platform::MetrologySettings TestLaboratory()
{
    platform::MetrologySettings m;
    m.laboratory.name = "Bench Lab Ltd";
    m.laboratory.address = "1 Test Road, Testbury";
    m.laboratory.signatories = {{"R. Quality", "Quality manager", platform::HashPassword(kSignatoryPassword, 1000)}};
    return m;
}

// What the engineer answers by default: authorised by R. Quality with the right password.
inline results::IssueAnswers TestAnswers()
{
    return {"A. Engineer", "At the laboratory", "Acme Mobile Ltd", 23.0, 45.0, 0, kSignatoryPassword};
}

inline std::tm DecemberFourteenth()
{
    std::tm local{};
    local.tm_year = 126;
    local.tm_mon = 11;
    local.tm_mday = 14;
    return local;
}

// The session's certificate printing as a window test needs it: the engineer answers `answers`,
// the register is kept in `dataFolder` (by default the test's own folder), and every certificate
// goes into a PDF file whose text the test reads back.
struct CertificatePdf {
    explicit CertificatePdf(platform::Prompter& prompter, const std::filesystem::path& dataFolder = {})
        : printing({prompter,
                    [this](const results::IssueDefaults& d) {
                        ++asked;
                        defaults = d;
                        return answers;
                    },
                    DecemberFourteenth, "Linkwright B.04.06", TestLaboratory(),
                    dataFolder.empty() ? folder.path() : dataFolder},
                   [this] {
                       auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
                       printer->setOutputFormat(QPrinter::PdfFormat);
                       printer->setOutputFileName(QString::fromStdString(file().string()));
                       ++printed;
                       return printer;
                   })
    {
    }

    std::filesystem::path file() const { return folder.path() / "certificate.pdf"; }

    // The text of the last certificate printed; "" when none was.
    std::string text() const
    {
        return CommandOutput("pdftotext -layout '" + file().string() + "' - 2>/dev/null");
    }

    TempFolder folder;
    int printed = 0;
    int asked = 0;
    std::optional<results::IssueAnswers> answers = TestAnswers();
    results::IssueDefaults defaults;
    results::CertificatePrinting printing;
};

}  // namespace testing_support
