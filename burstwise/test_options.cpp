/*
 * Fills in the default test selection, counts the steps a selection takes and writes the dialog's
 * band captions.
 */
#include "burstwise/test_options.h"

#include "burstwise/bands.h"

namespace burstwise {

void SetDefaultTestOptions(TestSelection& selection)
{
    selection.bands.fill(true);
    for (int test = 0; test < kCalibrateSource; ++test)
        selection.tests.at(static_cast<std::size_t>(test)) = true;
}

int StepCount(const TestSelection& selection)
{
    int bands = 0;
    for (bool selected : selection.bands)
        bands += selected ? 1 : 0;
    int weight = 0;
    for (int test : kSource1Order)
        weight += selection.test(test) ? 4 : 0;
    for (int test : kSource2Order)
        weight += selection.test(test) ? 1 : 0;
    // With the defaults, five source 1 tests at 4 and three source 2 tests at 1 weigh 23; times
    // five bands that is 115 steps.
    return weight * bands;
}

std::string BandOptionText(int band)
{
    const Band& b = kBands.at(static_cast<std::size_t>(band));
    const std::string hertz = b.frequency;
    // Integer division drops whatever is below a full megahertz.
    const std::string megahertz = std::to_string(std::stoll(hertz) / 1000000);
    return std::string(b.option) + " (" + megahertz + "MHz / ARFCN " + std::to_string(b.mainArfcn) + ")";
}

}  // namespace burstwise
