#pragma once

#include "command_output.h"
#include "certificate_particulars.h"
#include "find_action.h"
#include "platform/prompter.h"
#include "results/ui/certificate_printing.h"
#include "temp_folder.h"

#include <QPrinter>

#include <filesystem>
#include <memory>
#include <string>

namespace testing_support {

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
    // File > "Print Certificate..." of a runner's window: the text of the one certificate it
    // printed; "" when it printed none or more.
    std::string printedFrom(const QWidget& window)
    {
        const int before = printed;
        if (QAction* print = FindAction(window, "Print Ce&rtificate..."))
            print->trigger();
        return printed == before + 1 ? text() : std::string();
    }

    TempFolder folder;
    int printed = 0;
    int asked = 0;
    std::optional<results::IssueAnswers> answers = TestAnswers();
    results::IssueDefaults defaults;
    results::CertificatePrinting printing;
};

}  // namespace testing_support
