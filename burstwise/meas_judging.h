#pragma once

#include <limits>
#include <string>
#include <vector>

namespace burstwise {

// A result the test set could not give: its reply held no finite number, or SCPI's not-a-number
// mark. It is kept as a NaN, every worst value over configurations that include one is NaN as
// well, and no pass/fail rule passes it.
inline constexpr double kNoReading = std::numeric_limits<double>::quiet_NaN();
bool IsNoReading(double value);
// A fetched result as the measurements keep it.
double ResultValue(const std::string& reply);

// The worst values over the configurations of a measurement (0 to numConfigs - 1) and the
// pass/fail texts, as the results grid shows them. Pure functions, so the rules are tested alone.

// The value whose size is largest, with its sign; on equal sizes the earlier configuration.
// Each is kNoReading when any configuration gave no reading.
double LargestBySize(const std::vector<double>& values, int numConfigs);
double Largest(const std::vector<double>& values, int numConfigs);
double Smallest(const std::vector<double>& values, int numConfigs);
// 1 less the smallest of all upper and lower mask values.
double BurstFlatness(const std::vector<double>& upper, const std::vector<double>& lower, int numConfigs);

// One integrity for all configurations: 0 when every configuration measured normally, else the
// smallest nonzero indicator any of them reported. A configuration that measured normally never
// hides one that did not, whichever came first.
int WorstIntegrity(const std::vector<int>& integrities, int numConfigs);

// "Fail (n)" for a nonzero worst integrity; otherwise "Pass" when low <= value <= high (both
// ends included), else "Fail", as for a value that is no reading.
std::string PassFailText(int worstIntegrity, double value, double low, double high);
// The origin offset passes at 35 dB and above, whatever the integrity; no reading fails.
std::string OriginOffsetPassFailText(double value, double low);

// A number as the commands carry it: three decimals, "." as decimal point, whatever the locale
// ("##0.000").
std::string CommandNumber(double value);

}  // namespace burstwise
