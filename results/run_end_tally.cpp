#include "results/run_end_tally.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace results {
namespace {

// From the best verdict to the worst.
constexpr std::string_view kVerdicts[] = {"PASS", "FAIL", "INCOMPLETE", "ABORTED"};

std::ptrdiff_t rank(const std::string& verdict)
{
    return std::find(std::begin(kVerdicts), std::end(kVerdicts), verdict) - std::begin(kVerdicts);
}

// "3 passes: 2 PASS, 1 FAIL (the report and record named are the last pass's)."
std::string passesNote(const std::vector<std::string>& verdicts)
{
    std::string counts;
    for (std::string_view verdict : kVerdicts) {
        const auto n = std::count(verdicts.begin(), verdicts.end(), verdict);
        if (n > 0)
            counts += (counts.empty() ? "" : ", ") + std::to_string(n) + " " + std::string(verdict);
    }
    return std::to_string(verdicts.size()) + " passes: " + counts +
           " (the report and record named are the last pass's).";
}

void addSentence(std::string& text, const std::string& sentence)
{
    if (!sentence.empty())
        text += (text.empty() ? "" : " ") + sentence;
}

}  // namespace

RunEndTally::RunEndTally(RunKind kind, std::vector<platform::RunEnd>& runEnds)
    : run_(RunKindTitle(kind)), runEnds_(runEnds)
{
}

void RunEndTally::begin()
{
    passVerdicts_.clear();
    verdict_.clear();
    shortNote_.clear();
    report_.reset();
    record_.reset();
    line_.reset();
}

void RunEndTally::endedShort(const std::string& verdict, std::string note)
{
    if (verdict_.empty() || rank(verdict) > rank(verdict_))
        verdict_ = verdict;
    addSentence(shortNote_, note);
}

void RunEndTally::passEnded(const std::string& verdict, std::optional<std::filesystem::path> record)
{
    passVerdicts_.push_back(verdict);
    endedShort(verdict);
    record_ = std::move(record);
    report_.reset();
}

void RunEndTally::reportSaved(std::filesystem::path file)
{
    report_ = std::move(file);
    updateSelectorLine();
}

void RunEndTally::end(std::string state)
{
    // A run that ended with nothing to judge verified nothing.
    if (verdict_.empty())
        verdict_ = "INCOMPLETE";
    state_ = std::move(state);
    runEnds_.push_back(selectorLine());
    line_ = runEnds_.size() - 1;
    lineShown_ = runEnds_.back();
}

void RunEndTally::leftInstrument(std::string state)
{
    if (!line_) {
        runEnds_.push_back({run_, "INCOMPLETE", {}, {}, "No test was run. " + state});
        return;
    }
    state_ = std::move(state);
    updateSelectorLine();
}

std::optional<platform::RunEnd> RunEndTally::ended(bool withState) const
{
    if (!line_)
        return std::nullopt;
    return runEnd(withState, true);
}

platform::RunEnd RunEndTally::selectorLine() const
{
    return runEnd(true, false);
}

platform::RunEnd RunEndTally::runEnd(bool withState, bool inWindow) const
{
    std::string note;
    if (passVerdicts_.size() > 1)
        addSentence(note, passesNote(passVerdicts_));
    addSentence(note, shortNote_);
    if (withState)
        addSentence(note, state_);
    // A run with a report (a pass ended) says how to keep it while it is only in the window; the
    // selector's line is read once the window, and the report with it, has gone.
    if (!report_ && !passVerdicts_.empty())
        addSentence(note, inWindow ? "The report is not saved (File > Save Current Results)."
                                   : "The report was not saved.");
    return {run_, verdict_, report_, record_, note};
}

void RunEndTally::updateSelectorLine()
{
    // The line is this run's only while the selector keeps it: the next Begin Testing clears them,
    // and the runs after it add their own.
    if (!line_ || *line_ >= runEnds_.size() || runEnds_[*line_] != lineShown_)
        return;
    runEnds_[*line_] = selectorLine();
    lineShown_ = runEnds_[*line_];
}

}  // namespace results
