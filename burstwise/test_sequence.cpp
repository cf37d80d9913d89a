/*
 * Carries out one verification run: the user corrections go off, the setup wizard and the optional
 * delay calibration follow, then each selected band is measured on both sources, and the outcome
 * lands in the grid, the run record and the verdict. prepareForTest has to come first, since it
 * sets the test set, session and set-up object that the rest uses; tidyUp puts the correction
 * state back. Steps report errors as true, and a step that depends on an earlier one is skipped
 * once that flag is set. The band loop shares the levels, the measurement objects, the grid and
 * the fail count.
 */
#include "burstwise/test_sequence.h"

#include "burstwise/bands.h"
#include "platform/program_end.h"
#include "platform/text.h"
#include "results/file_saver.h"
#include "results/record_files.h"
#include "results/run_recording.h"

#include <cmath>
#include <functional>
#include <span>

namespace burstwise {
namespace {

// Configurations 0 to 3. StepCount also reckons 4 steps for each source 1 test, so the two have to
// change together or the bar no longer ends full.
constexpr int kSource1Configs = 4;

// The default stands for kSource2GmskPower, so a newly added test number would be announced under
// that text until it gets its own case.
const char* testStatus(int test)
{
    switch (test) {
    case kSource1GmskPower: return "Running Source 1 GMSK Power";
    case kSource1GmskPfer: return "Source 1 GMSK PFER";
    case kSource1GmskPvt: return "Source 1 GMSK PVT";
    case kSource1EpskPower: return "Running Source 1 EPSK Power";
    case kSource1EpskModAcc: return "Source 1 EPSK Mod Acc";
    case kSource2GmskPfer: return "Source 2 GMSK PFER";
    case kSource2GmskPvt: return "Source 2 PVT";
    default: return "Source 2 GMSK Power";
    }
}

bool acceptedApplication(const std::string& model)
{
    return model == "K3111" || model == "K3107" || model == "K3110";
}

}  // namespace

// The later initialisers read the member services_, not the parameter, which has been moved from
// by then; services_ therefore has to stay declared ahead of measurements_ and decimalSeparator_.
TestSequence::TestSequence(TestSequenceServices services, TestWindowView& view)
    : services_(std::move(services)),
      view_(view),
      measurements_(services_.visa, services_.settings),
      decimalSeparator_(platform::GetLocaleText(services_.locale, platform::kLocaleDecimalSeparator))
{
    // With no separator at all, a value of 1.5 would be shown as "1500" instead of "1.500".
    if (decimalSeparator_.empty())
        decimalSeparator_ = ".";
}

void TestSequence::prepareForTest(int number)
{
    testSet_ = &services_.visa.getT530(number);
    vi_ = testSet_->VantorVI();
    setup_.emplace(services_.visa, vi_, view_, levels_);
    // Checked before the corrections are touched, so this way out has nothing to put back.
    if (!acceptedApplication(testSet_->VantorTA())) {
        services_.prompter.ask({"Wrong TA/LA revision",
                                "This test can only be run on an instrument running \r\nthe K3107 TA,K3110 TA, or K3111 LA"
                                "\r\n\r\nPlease switch to one of these applications and run this test again"});
        throw platform::ProgramEnd("the active test application cannot run the verification");
    }
    std::string reply;
    bool error = services_.visa.queryInstrument(vi_, "SYSTem:CORRection:STATE?", reply);
    if (!error) {
        // A state that cannot be read is left alone: it could not be put back.
        const std::optional<double> state = platform::parseDecimal(reply);
        error = !state;
        if (state) {
            // Remembered before the switch-off is sent: if that command fails, tidyUp below still
            // restores the state. Rounding turns a reply of 1.0 into the integer 1 that the
            // restoring command carries.
            savedCorrectionState_ = static_cast<int>(std::lround(*state));
            error = services_.visa.sendWithStatusCheck(vi_, false, "SYSTem:CORRection:STATe 0");
        }
    }
    if (error) {
        // With the user corrections on, every power would be judged with them: nothing is run.
        tidyUp();
        services_.prompter.ask({{}, kCorrectionsNotOff, platform::Buttons::Ok, platform::Icon::Critical});
        throw platform::ProgramEnd("the test set's user corrections could not be switched off");
    }
    view_.setProgress(0);
}

RunOutcome TestSequence::runTest()
{
    clsVisa& visa = services_.visa;
    visa.sendInstrument(vi_, "*rst");
    visa.sendInstrument(vi_, "*cls");
    // The last run's end stays on the window only until this one starts.
    runEnd_.reset();
    showRunEnd();
    view_.showSerialNumber(testSet_->VantorSerialNumber());
    view_.showTestStatus("Not Started");
    // Empties the grid as well, so rows of an earlier run do not stay above the new ones.
    grid_.setHeader();
    view_.showGrid(grid_);
    SetDefaultTestOptions(selection_);
    const WizardOutcome wizard = view_.showSetupWizard(testSet_->VantorSerialNumber());
    if (!wizard.okayPressed)
        return RunOutcome::Cancelled;
    // The options are offered only when Shift was held at "Go!"; otherwise the defaults set above
    // apply. Cancelling here or in the wizard leaves before a record is begun, so such a run has
    // none.
    if (wizard.shiftHeld && !view_.showTestOptions(selection_, services_.settings))
        return RunOutcome::Cancelled;
    visa.clock().pumpEvents();
    // Has to precede the calibration, which writes its marker into this row; the header is row 0
    // and this becomes row 1.
    addInformationRow();
    // The test set measures itself: no standard takes part, so nothing is asked.
    if (services_.records)
        record_ = results::BeginRunRecord(*services_.records, results::RunKind::Burstwise, "Burstwise",
                                          {testSet_->TestSetModel(), testSet_->VantorSerialNumber(),
                                           testSet_->TestSetFirmware(), testSet_->TestSetOptions(), {}, {}, {}},
                                          services_.prompter);
    bool error = false;
    bool anyBandFailed = false;
    // From the record's start, a run left in the middle (Quit in a wait) is recorded as such.
    platform::WithLastStep(
        [&] {
            if (selection_.test(kCalibrateSource))
                calibrateDelays();
            grid_.appendRow({});
            view_.showGrid(grid_);

            view_.setProgressMaximum(StepCount(selection_));
            progress_ = 0;
            view_.setProgress(0);
            view_.enableBandLabels();
            view_.enableResultButtons(false);
            for (int band = 0; band < kNumBands; ++band) {
                visa.clock().pumpEvents();
                if (selection_.band(band))
                    error = runBand(band, error, anyBandFailed);
            }
        },
        [&] { saveRecord("INCOMPLETE"); });
    // A band that met an error anywhere has no rows, or not all of them measured, whatever the
    // bands after it did: the run is not a pass.
    finish(anyBandFailed);
    return RunOutcome::Finished;
}

// The return value and anyError differ: the return value holds only how the source 2 part ended,
// while anyError gathers errors from both sources and is never cleared here. An error passed in
// skips this band's source 1 set-up and tests, but source 2 is still tried.
bool TestSequence::runBand(int band, bool error, bool& anyError)
{
    const Band& b = kBands.at(static_cast<std::size_t>(band));
    // The objects made once per run start each band unmeasured: a configuration this band does
    // not reach must not show the band before's value as this band's.
    measurements_.pfer1.initMeas(kSource1Configs);
    measurements_.pvt1.initMeas(kSource1Configs);
    measurements_.modAcc.initMeas(kSource1Configs);
    measurements_.pfer2.initMeas(1);
    measurements_.pvt2.initMeas(1);
    view_.showBand(b.name);
    if (!error) {
        view_.showTestStatus("Initialising source");
        error = setup_->initialiseSource(kSource1, band);
    }
    if (!error)
        error = setup_->findPowerThresholds(band);
    if (!error) {
        error = setup_->measureSource1CWPowers();
        if (!error)
            error = setup_->measureSource2CWPower(band);
    }
    // The power tests expect the CW powers just measured; without them there is nothing to expect
    // (an earlier band's powers would judge this one), and their rows fail.
    if (!error) {
        RunMeasurements& m = measurements_;
        m.gmsk1 = std::make_unique<clsGmskPower>(services_.visa, services_.settings);
        m.epsk1 = std::make_unique<clsEpskPower>(services_.visa, services_.settings);
        m.gmsk2 = std::make_unique<clsGmskPower>(services_.visa, services_.settings);
        // The constructor leaves the expected powers at 0, so initMeas has to pass the levels
        // before the first runMeas.
        m.gmsk1->initMeas(kSource1Configs, levels_.src1MainPower, levels_.src1Offset1CWPower, levels_.src1Offset2CWPower);
        m.epsk1->initMeas(kSource1Configs, levels_.src1MainPower, levels_.src1Offset1CWPower, levels_.src1Offset2CWPower);
        // The second source is expected at the first power whatever the configuration, so its own
        // main power goes in that place.
        m.gmsk2->initMeas(1, levels_.src2MainPower, levels_.src1Offset1CWPower, levels_.src1Offset2CWPower);
    }
    for (int config = 0; config < kSource1Configs; ++config) {
        if (!error)
            error = setup_->setupConfiguration(config, band);
        services_.visa.clock().waitMs(1000);
        // Reached without an error only when the power objects were made above, which is why
        // runSource1Tests can use them without a null check.
        if (!error)
            error = runSource1Tests(config);
    }
    // Noted before the next line overwrites the flag; otherwise a source 1 failure followed by a
    // good source 2 would be lost and the run could pass.
    anyError = anyError || error;
    error = setup_->initialiseSource(kSource2, band);
    if (!error)
        error = runSource2Tests();
    anyError = anyError || error;
    // Only the source 2 part decides here. After a source 1 error the rows still appear, with the
    // values left unmeasured counting as fails.
    if (!error) {
        failCount_ += ShowBandResults(grid_, band, selection_, measurements_, decimalSeparator_,
                                      record_ ? &record_->points : nullptr);
        view_.showGrid(grid_);
    }
    // The objects hold this band's expected powers. Dropping them leaves null pointers, which is
    // how runSource2Tests recognises a later band whose levels were not found.
    measurements_.gmsk1.reset();
    measurements_.epsk1.reset();
    measurements_.gmsk2.reset();
    return error;
}

bool TestSequence::runSource1Tests(int config)
{
    RunMeasurements& m = measurements_;
    return runSelected(kSource1Order, [&](int test) {
        switch (test) {
        case kSource1GmskPower: return m.gmsk1->runMeas(vi_, config, kSource1);
        case kSource1GmskPfer: return m.pfer1.runMeas(vi_, config, kSource1);
        case kSource1GmskPvt: return m.pvt1.runMeas(vi_, config, kSource1);
        case kSource1EpskPower: return m.epsk1->runMeas(vi_, config, kSource1);
        default: return m.modAcc.runMeas(vi_, config);
        }
    });
}

bool TestSequence::runSource2Tests()
{
    RunMeasurements& m = measurements_;
    return runSelected(kSource2Order, [&](int test) {
        switch (test) {
        case kSource2GmskPfer: return m.pfer2.runMeas(vi_, 0, kSource2);
        case kSource2GmskPvt: return m.pvt2.runMeas(vi_, 0, kSource2);
        // A null object yields false, so the missing measurement is not an error of its own and
        // still counts as a step.
        default:
            // Without the band's power levels there is nothing to expect the power at; its row fails.
            return m.gmsk2 && m.gmsk2->runMeas(vi_, 0, kSource2);
        }
    });
}

// Runs the selected tests in the given order and stops at the first that fails. The failing test
// counts as a step, those after it do not, so the bar ends short. With every test selected a band
// has 4 x 5 + 3 = 23 steps; if the second source 1 test fails in configuration 1, source 1 gives
// only 5 + 2 = 7 of its 20.
bool TestSequence::runSelected(std::span<const int> order, const std::function<bool(int test)>& run)
{
    bool error = false;
    for (int test : order) {
        if (!selection_.test(test))
            continue;
        if (error)
            break;
        view_.showTestStatus(testStatus(test));
        error = run(test);
        stepDone();
    }
    return error;
}

void TestSequence::stepDone()
{
    view_.setProgress(++progress_);
}

void TestSequence::addInformationRow()
{
    // Kept for the whole run: resultsFileStem takes its date from here, so results saved after
    // midnight still carry the day the run began.
    startedAt_ = services_.localTime();
    const std::tm& now = startedAt_;
    grid_.appendRow({{testSet_->VantorSerialNumber(), {}, true},
                     {},
                     {platform::ShortTime(now, services_.locale) + " " + platform::LongDate(now, services_.locale)},
                     {},
                     {testSet_->VantorTA()},
                     {testSet_->VantorFirmwareVersion()},
                     {},
                     {}});
    view_.showGrid(grid_);
}

// A failure does not stop the run: the bands are still measured, but finish can no longer pass it.
// When the tables already matched, nothing was written and the marker cell stays empty.
void TestSequence::calibrateDelays()
{
    view_.showTestStatus("Calibrating source");
    const DelayCalibration calibration = CalibrateBbgenDelays(services_.visa, vi_, services_.references);
    if (calibration.failure) {
        calibrationFailed_ = true;
        grid_.setText(kInformationRow, kMarkerColumn, kCalibrationFailedMarker);
        services_.prompter.ask({{}, *calibration.failure, platform::Buttons::Ok, platform::Icon::Critical});
    } else if (calibration.wrote()) {
        grid_.setText(kInformationRow, kMarkerColumn, CalibrationMarker(services_.references));
    }
    view_.showGrid(grid_);
}

// The window and grid know only pass or fail, while the record tells three cases apart. A band
// error gives "INCOMPLETE" even if limits failed too; two failed limits, or a failed calibration
// without a band error, give "FAIL".
void TestSequence::finish(bool error)
{
    view_.showTestStatus("Test Complete");
    view_.enableResultButtons(true);
    const bool passed = !error && !calibrationFailed_ && failCount_ == 0;
    view_.showVerdict(passed);
    grid_.setText(kInformationRow, kVerdictColumn, passed ? "Pass" : "Fail");
    grid_.setBold(kInformationRow, kVerdictColumn);
    view_.showGrid(grid_);
    view_.enableBandLabels();
    // The bar stays where the run got to: full after a whole run.
    // A band that met an error has rows missing or unmeasured: that run is incomplete.
    const char* verdict = passed ? "PASS" : error ? "INCOMPLETE" : "FAIL";
    // Saving the record is part of building the run end, so its path can be shown. The kNotSaved
    // note stands until saveResults succeeds.
    runEnd_ = platform::RunEnd{"8PSK source verification of " + testSet_->VantorSerialNumber(), verdict, std::nullopt,
                               saveRecord(verdict), kNotSaved};
    showRunEnd();
    // Asked last, so the record has been dealt with and the verdict shown before the program waits
    // for an answer.
    if (error || calibrationFailed_)
        services_.prompter.ask({{}, kErrorMessage, platform::Buttons::Ok, platform::Icon::Critical});
}

// Sends nothing when the state was never read. The command's result is ignored, and the return
// value is always false.
bool TestSequence::tidyUp()
{
    if (savedCorrectionState_)
        services_.visa.sendWithStatusCheck(vi_, false, "SYSTem:CORRection:STATe " + std::to_string(*savedCorrectionState_));
    return false;
}

std::string TestSequence::resultsFileStem() const
{
    // "2026-12-14T09:05:07" up to its date.
    const std::string date = results::RecordTimeStamp(startedAt_).substr(0, 10);
    return results::FileNameSerial(testSet_->VantorSerialNumber()) + "-" + date;
}

platform::WriteResult TestSequence::saveResults(const std::filesystem::path& file)
{
    // On a failed write the run end keeps its earlier report and note, and the caller learns of it
    // from the returned result.
    platform::WriteResult written = platform::ReplaceFile(file, grid_.savedText());
    if (written && runEnd_) {
        runEnd_->report = written.path;
        runEnd_->note.clear();
        showRunEnd();
    }
    return written;
}

std::optional<std::filesystem::path> TestSequence::saveRecord(const char* verdict)
{
    if (!record_)
        return std::nullopt;
    std::optional<std::filesystem::path> where =
        results::SaveRunRecord(services_.records->dataFolder, *record_, verdict, services_.prompter);
    // Ends the record, so a second call returns nothing and one run is not saved under two
    // verdicts.
    record_.reset();
    return where;
}

void TestSequence::showRunEnd()
{
    // An empty text clears the end of the previous run from the window.
    view_.showRunEnd(runEnd_ ? platform::RunEndText(*runEnd_) : std::string());
}

}  // namespace burstwise
