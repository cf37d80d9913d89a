#pragma once

#include "platform/clock.h"
#include "platform/prompter.h"
#include "platform/ui/print_dialog.h"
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


// Prints reports in a fixed-pitch font in a centred column; its lamp is green while it prints.
class ucPrinter : public QWidget {
    Q_OBJECT
public:
    ucPrinter(platform::Prompter& prompter, platform::Clock& clock, platform::PrinterChooser chooser, QWidget* parent = nullptr);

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
    platform::PrinterChooser chooser_;
    std::string text_;
    shell::IndicatorLamp* shp1_;
    QLabel* lblPrinting_;
};

}  // namespace results
