#include "results/print_layout.h"

#include "platform/text.h"

#include <algorithm>

namespace results {
namespace {

// Pages of printed rows; each page begins with an empty row, which counts towards what it holds.
class Pages {
public:
    explicit Pages(std::size_t rowsPerPage) : Pages(rowsPerPage, rowsPerPage) {}
    Pages(std::size_t firstPageRows, std::size_t laterPageRows)
        : firstPageRows_(std::max<std::size_t>(firstPageRows, 2)), laterPageRows_(std::max<std::size_t>(laterPageRows, 2))
    {
        newPage();
    }

    void newPage()
    {
        pages_.emplace_back();
        pages_.back().push_back("");
    }

    void print(std::string line)
    {
        if (pages_.back().size() >= (pages_.size() == 1 ? firstPageRows_ : laterPageRows_))
            newPage();
        pages_.back().push_back(std::move(line));
    }

    // Prints a line, wrapping it at the last blank that keeps a part within `width` characters.
    void printWrapped(const std::string& line, std::size_t width)
    {
        if (line.size() <= width) {
            print(line);
            return;
        }
        std::string rest = line;
        while (rest.size() > width) {
            const std::size_t blank = rest.find_last_of(' ', width);
            // A part without a blank to break at is cut at the column, never lost.
            const std::size_t cut = blank == std::string::npos || blank == 0 ? width : blank;
            print(rest.substr(0, cut));
            rest = platform::trim(rest.substr(cut));
        }
        if (!rest.empty())
            print(rest);
    }

    std::vector<PrintedPage> take() { return std::move(pages_); }

private:
    std::size_t firstPageRows_;
    std::size_t laterPageRows_;
    std::vector<PrintedPage> pages_;
};

}  // namespace

std::vector<PrintedPage> LayoutResultLines(const std::vector<std::string>& lines, std::size_t rowsPerPage)
{
    Pages pages(rowsPerPage);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0 && i % kLinesPerPrintedPage == 0)
            pages.newPage();
        pages.printWrapped(lines[i], 87);
    }
    return pages.take();
}

std::vector<PrintedPage> LayoutReportText(const std::string& text, std::size_t rowsPerPage)
{
    // Here every printed row counts, wrapped parts included. The first page holds 63 rows after
    // its empty line, the later ones 62: a new page starts its count at one with nothing printed.
    Pages pages(std::min(rowsPerPage, kLinesPerPrintedPage + 1), std::min(rowsPerPage, kLinesPerPrintedPage));
    const std::vector<std::string> lines = platform::splitCrLf(text);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        pages.printWrapped(lines[i], 86);
    pages.print(lines.back());
    return pages.take();
}

}  // namespace results
