/*
 * Checks how a run's standards are judged against the list in the settings, and what the settings
 * say about a sensor's uncertainty. StandardStatus looks up a single instrument, StandardsUsed
 * does so for the meter, sensor and generator of a run, and AcceptStandards turns the outcome into
 * a question when one is in doubt. The budget tests follow the other path, from the sensor's
 * identity to its figures and the reflection kept with the run. Today's date is passed in as text,
 * so the results do not depend on the clock.
 */
#include "platform/scripted_prompter.h"
#include "results/standards_check.h"

#include <gtest/gtest.h>

namespace {

// Seen from 2026-12-13, the day the tests use, these are due later, due that same day and overdue.
const std::vector<platform::StandardSetting> kListed = {
    {"Power meter", "VP4418", "MY41001234", "2027-03-31"},
    {"Power sensor", "VS8481", "MY9999", "2026-12-13"},
    {"Signal generator", "VG4433", "US38440567", "2026-11-30"},
};

TEST(StandardStatus, InDateUpToItsDueDateFoundBySerialAndModel)
{
    struct Case {
        const char* model;
        const char* serial;
        const char* status;
        const char* due;
    } cases[] = {
        {"VP4418", "MY41001234", "In date", "2027-03-31"},
        {"VS8481", "MY9999", "In date", "2026-12-13"},       // due today
        {"VG4433", "US38440567", "Past due", "2026-11-30"},
        {"vp4418", "my41001234", "In date", "2027-03-31"},   // as an instrument may spell it
        {"", "MY41001234", "In date", "2027-03-31"},         // a meter that does not tell its model
        {"VP4419", "MY41001234", "Not listed", ""},          // another model under that serial
        {"VP4418", "MY00000000", "Not listed", ""},
        {"VP4418", "", "Not listed", ""},
    };
    for (const Case& c : cases) {
        // The kind is "Power meter" in all cases, yet the sensor and the generator are still
        // found: serial and model decide, not the kind. Letter case is ignored, an empty model
        // matches on the serial alone, and an empty serial matches nothing.
        const results::StandardUse use = results::StandardStatus(kListed, "Power meter", c.model, c.serial, "2026-12-13");
        EXPECT_EQ(use.status, c.status) << c.model << " " << c.serial;
        EXPECT_EQ(use.dueDate, c.due) << c.model << " " << c.serial;
        // The serial comes back as the instrument spelled it, so "my41001234" stays in lower case
        // even though the list has capitals.
        EXPECT_EQ(use.serial, c.serial);
    }
}

// A run's standards as their identities name them: model and serial from the identity's second
// and third fields, the sensor from "<model> <serial>".
TEST(StandardsUsed, TakeModelAndSerialFromTheIdentities)
{
    const platform::RunInstruments instruments = platform::InstrumentsFromIdentities(
        "Vantor Instruments,T530,US44010123,A.07.12", "003", "Vantor Instruments,VP4418,MY41001234,A1.05.00",
        "VS8481 MY9999", "Vantor Instruments,VG4433,US38440567,B.03.10");
    // The test set's identity is taken apart into model, serial, firmware and options, without its
    // maker. The other three are kept whole, and StandardsUsed picks them apart later.
    EXPECT_EQ(instruments, (platform::RunInstruments{"T530", "US44010123", "A.07.12", "003",
                                                    "Vantor Instruments,VP4418,MY41001234,A1.05.00", "VS8481 MY9999",
                                                    "Vantor Instruments,VG4433,US38440567,B.03.10"}));
    const std::vector<results::StandardUse> uses = results::StandardsUsed(instruments, kListed, "2026-12-13");
    EXPECT_EQ(uses, (std::vector<results::StandardUse>{
                        {"Power meter", "VP4418", "MY41001234", "2027-03-31", "In date"},
                        {"Power sensor", "VS8481", "MY9999", "2026-12-13", "In date"},
                        {"Signal generator", "VG4433", "US38440567", "2026-11-30", "Past due"}}));
}

TEST(AcceptStandards, AsksOnlyWhenOneIsNotKnownToBeInCalibration)
{
    platform::ScriptedPrompter prompter;
    EXPECT_TRUE(results::AcceptStandards({{"Power meter", "VP4418", "MY41001234", "2027-03-31", "In date"}}, prompter));
    // With everything in date the run goes on without a prompt. No answer has been queued at this
    // point either.
    EXPECT_TRUE(prompter.shown().empty());

    // The first is in date and must not appear in the question, which names the other two in this
    // order, each with its own reason.
    const std::vector<results::StandardUse> doubtful = {
        {"Power meter", "VP4418", "MY41001234", "2027-03-31", "In date"},
        {"Signal generator", "VG4433", "US38440567", "2026-11-30", "Past due"},
        {"Power sensor", "VS8481", "MY1", "", "Not listed"},
    };
    // The answer has to be queued before the call that asks for it. No stops the run and Yes lets
    // it go on.
    prompter.queue(platform::Answer::No);
    EXPECT_FALSE(results::AcceptStandards(doubtful, prompter));
    prompter.queue(platform::Answer::Yes);
    EXPECT_TRUE(results::AcceptStandards(doubtful, prompter));
    ASSERT_EQ(prompter.shown().size(), 2u);
    EXPECT_EQ(prompter.shown()[0].prompt.buttons, platform::Buttons::YesNo);
    EXPECT_EQ(prompter.shown()[0].prompt.text,
              "These standards are not known to be in calibration:\n\n"
              "Signal generator VG4433 US38440567: calibration was due 2026-11-30\n"
              "Power sensor VS8481 MY1: not in the settings' list of standards\n\n"
              "The run's record and certificate will say so. Go on with the run?");
}

TEST(SensorUncertaintyFor, TheSettingsOfTheSensorsModelOrTheDefaults)
{
    platform::UncertaintySettings settings;
    settings.sensors = {{"VS8481", 3.0, 0.5, 0.1}};
    // Only the model in front of the blank is looked up, and in any letter case; the serial MY1234
    // plays no part.
    const results::SensorUncertainty listed = results::SensorUncertaintyFor(settings, "vs8481 MY1234");
    EXPECT_EQ(listed.calFactorPercent, 3.0);
    EXPECT_EQ(listed.linearityPercent, 0.5);
    EXPECT_EQ(listed.reflection, 0.1);
    // An unlisted model and an empty identity both fall back to a default-constructed
    // SensorUncertainty. Comparing with that object instead of numbers keeps the test valid if the
    // defaults change.
    for (const char* other : {"VS9300 MY1", ""}) {
        const results::SensorUncertainty defaults = results::SensorUncertaintyFor(settings, other);
        EXPECT_EQ(defaults.calFactorPercent, results::SensorUncertainty{}.calFactorPercent) << other;
        EXPECT_EQ(defaults.reflection, results::SensorUncertainty{}.reflection) << other;
    }
}

// The budget a run keeps: the sensor's figures, and the reflection of what feeds the sensor: the
// power splitter in a power meter verification, the test set's source otherwise.
TEST(BudgetBasisFor, TheSensorsFiguresAndWhatFeedsIt)
{
    platform::UncertaintySettings settings;
    // The last value marks the calibration factor's figure as a limit, and the budget has to carry
    // that mark along with the numbers.
    settings.sensors = {{"VS8481", 3.0, 0.5, 0.1, true}};
    // The two reflections differ so that a budget taking the wrong one shows up: the last argument
    // of BudgetBasisFor chooses 0.3 when false and 0.04 when true.
    settings.sourceReflection = 0.3;
    settings.splitterReflection = 0.04;
    const results::PowerBudgetBasis direct = results::BudgetBasisFor(settings, "VS8481 MY1", false);
    EXPECT_EQ(direct.sensorModel, "VS8481");
    EXPECT_TRUE(direct.sensor.calFactorIsLimit);
    EXPECT_EQ(direct.source, "test set");
    EXPECT_EQ(direct.sourceReflection, 0.3);
    // The kept terms must be those that follow from the kept figures, so that the budget stays
    // consistent within itself.
    EXPECT_EQ(direct.terms, results::FixedPowerTerms(direct.sensor, 0.3));
    const results::PowerBudgetBasis split = results::BudgetBasisFor(settings, "VS8481 MY1", true);
    EXPECT_EQ(split.source, "power splitter");
    EXPECT_EQ(split.sourceReflection, 0.04);
    EXPECT_EQ(split.terms, results::FixedPowerTerms(split.sensor, 0.04));
    // Unset, each takes its own default.
    EXPECT_EQ(results::BudgetBasisFor({}, "", false).sourceReflection, results::kDefaultSourceReflection);
    EXPECT_EQ(results::BudgetBasisFor({}, "", true).sourceReflection, results::kDefaultSplitterReflection);
}

}  // namespace
