/*
 * Turns each measurement or step into a finished report line and, on the way, judges it, counts it
 * and records it. GetResults, GetOutcome and GetNotDone take the same path: verdict,
 * countMeasurement, a point appended if a list is set, then the line. Counting comes before
 * recording, so a counter that is full ends the call by exception, with neither a point nor a
 * line.
 */
#include "option003/result_handler.h"

#include "platform/program_end.h"
#include "results/report_columns.h"

#include <limits>

namespace option003 {

clsResultHandler::clsResultHandler(platform::Prompter& prompter, const bool& factoryFeatures,
                                   platform::LocaleId numberLocale)
    : prompter_(prompter), factoryFeatures_(factoryFeatures), numberLocale_(std::move(numberLocale))
{
}

std::string clsResultHandler::judge(const std::string& result, const std::string& lower,
                                    const std::string& upper) const
{
    // Tested before the result is read, so a text without limits gets an empty verdict, not
    // "Fail".
    if (lower.empty() && upper.empty())
        return {};
    const std::optional<double> value = platform::ReadLocaleNumber(result, numberLocale_);
    // A result that holds no number was never measured: it cannot pass a limit.
    if (!value)
        return "Fail";
    const std::optional<double> low = platform::ReadLocaleNumber(lower, numberLocale_);
    const std::optional<double> high = platform::ReadLocaleNumber(upper, numberLocale_);
    // A limit that is given but holds no number counts as broken, and testing !low first keeps the
    // empty optional from being read. The limits themselves pass: with "12" and "28", a result of
    // 28 is good and 28.01 fails.
    const bool belowLower = !lower.empty() && (!low || *value < *low);
    const bool aboveUpper = !upper.empty() && (!high || *value > *high);
    return belowLower || aboveUpper ? "Fail" : "";
}

void clsResultHandler::count(std::int16_t& counter)
{
    // Checked before the increment, so the counter stops at 32767 instead of wrapping to a
    // negative count.
    if (counter == std::numeric_limits<std::int16_t>::max()) {
        const std::string text = "Result from DUT was improper for some reason. Program will end.";
        prompter_.tell({}, text);
        throw platform::ProgramEnd(text);
    }
    ++counter;
}

std::string clsResultHandler::GetResults(const std::string& pDescr, const std::string& pResult,
                                         const std::string& pLL, const std::string& pUL, const std::string& pUnits,
                                         bool pNoCanDo, std::optional<double> frequencyMHz)
{
    const std::string failText = judge(pResult, pLL, pUL);
    countMeasurement(failText == "Fail");
    if (points_ != nullptr) {
        const std::optional<double> value = number(pResult);
        // The record says "PASS" where the report line leaves the verdict blank. A result without
        // a number is stored with no value and an empty list of readings.
        points_->push_back({group_, pDescr, frequencyMHz, {}, value, {}, number(pLL), number(pUL), pUnits,
                            failText == "Fail" ? "FAIL" : "PASS", againstSensor_,
                            value ? std::vector<double>{*value} : std::vector<double>{}});
    }
    return results::FormatReportLine({pDescr, pLL, pResult, pUL, pUnits, failText + mark(pNoCanDo)});
}

std::string clsResultHandler::GetOutcome(const std::string& pDescr, const std::string& pResult, bool pSucceeded)
{
    countMeasurement(!pSucceeded);
    const std::string verdict = pSucceeded ? "PASS" : "FAIL";
    if (points_ != nullptr)
        points_->push_back({group_, pDescr, {}, {}, {}, {}, {}, {}, "", verdict, false, {}});
    return results::FormatReportLine({pDescr, "", pResult, "", "", pSucceeded ? "" : "Fail"});
}

std::string clsResultHandler::GetNotDone(const std::string& pDescr, const std::string& pResult, bool pNoCanDo)
{
    countMeasurement(true);
    // Comes on top of the failure just counted: one such step raises meas_, fail_ and notDone_ by
    // one each.
    count(notDone_);
    if (points_ != nullptr)
        points_->push_back({group_, pDescr + ": " + pResult, {}, {}, {}, {}, {}, {}, "", "FAIL", false, {}});
    return results::FormatReportLine({pDescr, "", pResult, "", "", "Fail" + mark(pNoCanDo)});
}

std::string clsResultHandler::mark(bool noCanDo) const
{
    // Follows the verdict directly, so a failed point with the mark reads "Fail*".
    return noCanDo && factoryFeatures_ ? "*" : "";
}

std::optional<double> clsResultHandler::number(const std::string& text) const
{
    return text.empty() ? std::nullopt : platform::ReadLocaleNumber(text, numberLocale_);
}

// Keeps the accumulated counts and those of the pass in step. The failure flag is separate:
// clearing the counts leaves it set until ClearFailureFlag.
void clsResultHandler::countMeasurement(bool failed)
{
    count(accMeas_);
    count(meas_);
    if (failed) {
        count(fail_);
        count(accFail_);
        failureFlag_ = true;
    }
}

}  // namespace option003
