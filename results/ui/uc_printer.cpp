/*
 * Lays out a report in pages and paints them on the printer that the chooser returns. Both public
 * print methods pass print() a left offset and a layout function, which is called only once the
 * printer is known, because the rows per page depend on its paper and resolution. The lamp and
 * label go on first, and each way out of print() turns them off again through done().
 */
#include "results/ui/uc_printer.h"

#include "platform/ui/fixed_pitch_font.h"
#include "shell/runner_helpers.h"
#include "shell/ui/indicator_lamp.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrinter>

namespace results {
namespace {

// A twip is 1/1440 inch, so the top margin of 720 twips is half an inch.
constexpr double kTwipsPerInch = 1440.0;
constexpr int kTopTwips = 720;
// The line pitch of 10-point Courier New; fonts standing in for it keep the same pitch, so that a
// full 63-line page fits on Letter and A4 paper alike.
constexpr double kLinePitchTwips = 226;

}  // namespace

ucPrinter::ucPrinter(platform::Prompter& prompter, platform::Clock& clock, platform::PrinterChooser chooser, QWidget* parent)
    : QWidget(parent),
      prompter_(prompter),
      clock_(clock),
      chooser_(std::move(chooser)),
      shp1_(new shell::IndicatorLamp),
      lblPrinting_(new QLabel("Printing"))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shp1_);
    layout->addWidget(lblPrinting_);
    lblPrinting_->setVisible(false);
}

void ucPrinter::PrintIt(const std::vector<std::string>& resultLines)
{
    // The offset is measured leftwards from the middle of the paper: on Letter, 12240 twips wide,
    // the text starts 6120 - 5220 = 900 twips from the edge.
    print(5220, [&resultLines](std::size_t rows) { return LayoutResultLines(resultLines, rows); });
}

void ucPrinter::PrintIt2()
{
    print(5160, [this](std::size_t rows) { return LayoutReportText(text_, rows); });
}

void ucPrinter::print(int leftOffsetTwips, const Layout& layout)
{
    shell::SetIndicator(*shp1_, true);
    lblPrinting_->setVisible(true);
    clock_.pumpEvents();
    const auto done = [this] {
        shell::SetIndicator(*shp1_, false);
        lblPrinting_->setVisible(false);
    };

    std::unique_ptr<QPrinter> printer = chooser_();
    // Without a printer nothing is printed and no message is shown.
    if (!printer) {
        done();
        return;
    }
    // Declared after printer, so it is destroyed before the device it paints on.
    QPainter painter;
    if (!painter.begin(printer.get())) {
        prompter_.tell("Notification", "The following error has been encountered: the printer \"" +
                                           printer->printerName().toStdString() + "\" could not be started.");
        done();
        return;
    }
    painter.setFont(platform::FixedPitchFont(10));
    // At 600 dots per inch this is about 0.417, which makes the 720 twip margin 300 dots.
    const double dotsPerTwip = printer->resolution() / kTwipsPerInch;
    const QRectF paper = printer->paperRect(QPrinter::DevicePixel);
    const QRectF page = printer->pageRect(QPrinter::DevicePixel);
    // Positions are on the paper; the painter starts at the printable area's corner.
    const double left = paper.width() / 2 - leftOffsetTwips * dotsPerTwip - page.left();
    const double top = kTopTwips * dotsPerTwip - page.top();
    const double lineHeight = std::min<double>(painter.fontMetrics().lineSpacing(), kLinePitchTwips * dotsPerTwip);
    // page.top() + top is the margin from the paper's edge, so this is the height below that
    // margin less the unprintable strip at the bottom.
    const double usable = paper.height() - page.top() - top - (paper.bottom() - page.bottom());
    // The cast drops a partial row, and the minimum of 2 keeps a tiny or negative height from
    // reaching the unsigned type.
    const auto rowsPerPage = static_cast<std::size_t>(std::max(2.0, usable / lineHeight));

    const std::vector<PrintedPage> pages = layout(rowsPerPage);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        if (p > 0)
            printer->newPage();
        // drawText takes the baseline, so the first line is moved down by the ascent.
        double y = top + painter.fontMetrics().ascent();
        for (const std::string& line : pages[p]) {
            painter.drawText(QPointF(left, y), QString::fromStdString(line));
            y += lineHeight;
        }
    }
    if (!painter.end())
        prompter_.tell("Notification", "The following error has been encountered: the print job could not be finished.");
    done();
}

}  // namespace results
