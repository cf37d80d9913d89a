#pragma once

#include "platform/locale_info.h"
#include "platform/prompter.h"
#include "results/run_record.h"

#include <cstdint>
#include <string>
#include <vector>

namespace option003 {

// The one judge and counter of the Option 003 measurements. Every measurement is judged against
// its limits, counted, and returned as a finished report line.
class clsResultHandler {
public:
    // `factoryFeatures` is the runner's hidden factory mode, read at every call, so it must
    // outlive the handler: a temporary (a literal `false`) does not compile. Measured values and
    // limits are written the way `numberLocale` writes numbers (the system's locale).
    clsResultHandler(platform::Prompter& prompter, const bool& factoryFeatures, platform::LocaleId numberLocale);
    clsResultHandler(platform::Prompter& prompter, const bool&& factoryFeatures, platform::LocaleId numberLocale) = delete;

    std::int16_t AccFail() const { return accFail_; }
    std::int16_t AccMeas() const { return accMeas_; }
    std::int16_t Fail() const { return fail_; }
    bool FailureFlag() const { return failureFlag_; }
    std::int16_t Meas() const { return meas_; }

    // Steps of this pass that did not run or complete (GetNotDone): such a pass is incomplete,
    // where one whose measurement gave no reading merely failed.
    std::int16_t NotDone() const { return notDone_; }

    void ClearCounts()
    {
        meas_ = fail_ = 0;
        notDone_ = 0;
    }
    void ClearAllCounts() { accMeas_ = accFail_ = 0; }
    void ClearFailureFlag() { failureFlag_ = false; }
    void XferCounts()
    {
        accMeas_ = meas_;
        accFail_ = fail_;
    }

    // Judges one measurement against its limits (an empty limit: none on that side), counts it
    // and returns its report line. Numbers are in the system's format. A count beyond the 16-bit
    // range is shown to the user and ends the program (platform::ProgramEnd).
    // `frequencyMHz`, when given, goes into the record with the point.
    std::string GetResults(const std::string& pDescr, const std::string& pResult, const std::string& pLL,
                           const std::string& pUL, const std::string& pUnits, bool pNoCanDo,
                           std::optional<double> frequencyMHz = std::nullopt);

    // A step whose result is a word, not a value ("Success", "Unsuccessful"): counted as a
    // measurement, and as a failure when the step says it did not succeed, so that an
    // "Unsuccessful" never reads as passed.
    std::string GetOutcome(const std::string& pDescr, const std::string& pResult, bool pSucceeded);

    // A step that did not run or did not complete (a calibration without an answer, a table
    // that could not be read): counted as a measurement that failed, so no summary reads it as
    // passed; `pResult` says what happened ("Not run"). `pNoCanDo` marks, as GetResults does, a
    // step whose set-up was not what it asked for (a test application that could not be switched).
    std::string GetNotDone(const std::string& pDescr, const std::string& pResult, bool pNoCanDo = false);

    // Every measurement judged from now on also goes into `points`, in the block `group`, until
    // set to nothing; the points must outlive that. `againstSensor`: the block's values are judged
    // against the power meter's sensor readings, whose uncertainty they carry.
    void recordInto(std::vector<results::RunPoint>* points, std::string group, bool againstSensor = false)
    {
        points_ = points;
        group_ = std::move(group);
        againstSensor_ = againstSensor;
    }

private:
    std::string judge(const std::string& result, const std::string& lower, const std::string& upper) const;
    void count(std::int16_t& counter);
    void countMeasurement(bool failed);
    // The factory features' mark of a point not set up as asked.
    std::string mark(bool noCanDo) const;
    std::optional<double> number(const std::string& text) const;

    platform::Prompter& prompter_;
    const bool& factoryFeatures_;
    platform::LocaleId numberLocale_;
    std::int16_t accFail_ = 0;
    std::int16_t accMeas_ = 0;
    std::int16_t fail_ = 0;
    bool failureFlag_ = false;
    std::int16_t meas_ = 0;
    std::int16_t notDone_ = 0;
    std::vector<results::RunPoint>* points_ = nullptr;
    std::string group_;
    bool againstSensor_ = false;
};

}  // namespace option003
