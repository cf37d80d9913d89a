#pragma once

#include "platform/metrology_settings.h"
#include "platform/prompter.h"
#include "results/run_record.h"
#include "results/uncertainty.h"

#include <string>
#include <vector>

namespace results {

// Where a standard the run uses stands against the bench's list on `today` ("YYYY-MM-DD"): found
// by its serial number (and model, when the instrument tells one), in date up to and including
// its due date.
StandardUse StandardStatus(const std::vector<platform::StandardSetting>& listed, const std::string& role,
                           const std::string& model, const std::string& serial, const std::string& today);

// The standards among a run's instruments: the power meter and the generator by their "*idn?"
// model and serial, the sensor by "<model> <serial>"; those that took no part are left out.
std::vector<StandardUse> StandardsUsed(const platform::RunInstruments& instruments,
                                       const std::vector<platform::StandardSetting>& listed, const std::string& today);

// Before a run: when a standard is past its due date or not listed, the engineer is told which and
// chooses to go on or to stop. True to go on (also when every standard is in date).
bool AcceptStandards(const std::vector<StandardUse>& standards, platform::Prompter& prompter);

// The uncertainty of the sensor "<model> <serial>" as the settings give its model, otherwise the
// defaults.
SensorUncertainty SensorUncertaintyFor(const platform::UncertaintySettings& settings, const std::string& sensorIdentity);

// The budget of a run's sensor readings as the settings make it now: the sensor "<model>
// <serial>" fed by the test set's source, or by the power splitter's output when `splitter`.
PowerBudgetBasis BudgetBasisFor(const platform::UncertaintySettings& settings, const std::string& sensorIdentity,
                                bool splitter);

}  // namespace results
