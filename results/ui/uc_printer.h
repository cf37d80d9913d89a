#pragma once

#include "platform/clock.h"
#include "platform/prompter.h"
#include "results/print_layout.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QPrinter;

namespace shell {
class IndicatorLamp;
}

namespace results {

// Gives the printer a print job goes to: the real one asks the user with the print dialog (a
// printer, or a PDF file); nothing when the user cancels.
using PrinterChooser = std::function<std::unique_ptr<QPrinter>()>;
PrinterChooser PrintDialogChooser(QWidget* parent);

// Prints reports in a fixed-pitch font in a centred column; its lamp is green while it prints.
class ucPrinter : public QWidget {
    Q_OBJECT
public:
    ucPrinter(platform::Prompter& prompter, platform::Clock& clock, PrinterChooser chooser, QWidget* parent = nullptr);

    // Prints the report buffer of a run.
    void PrintIt(const std::vector<std::string>& resultLines);
    // Prints the text set with setText (a report read back from its file).
    void PrintIt2();
    void setText(std::string text) { text_ = std::move(text); }

    shell::IndicatorLamp* lamp() const { return shp1_; }

private:
    using Layout = std::function<std::vector<PrintedPage>(std::size_t rowsPerPage)>;
    void print(int leftOffsetTwips, const Layout& layout);

    platform::Prompter& prompter_;
    platform::Clock& clock_;
    PrinterChooser chooser_;
    std::string text_;
    shell::IndicatorLamp* shp1_;
    QLabel* lblPrinting_;
};

}  // namespace results
