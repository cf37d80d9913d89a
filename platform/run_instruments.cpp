/*
 * Splits the test set's comma-separated reply into model, serial and firmware and passes the other
 * identities on unchanged.
 */
#include "platform/run_instruments.h"

#include "platform/text.h"

#include <vector>

namespace platform {

RunInstruments InstrumentsFromIdentities(const std::string& testSet, const std::string& testSetOptions,
                                         const std::string& powerMeter, const std::string& sensor,
                                         const std::string& generator)
{
    const std::vector<std::string> fields = split(testSet, ',');
    // Field 0, the maker, is not kept; a short or empty reply gives "" for each missing field.
    const auto field = [&fields](std::size_t i) { return i < fields.size() ? trim(fields[i]) : std::string(); };
    return {field(1), field(2), field(3), testSetOptions, powerMeter, sensor, generator};
}

}  // namespace platform
