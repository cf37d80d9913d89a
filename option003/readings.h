#pragma once

#include <optional>
#include <string>

namespace option003 {

// Field n of a reply, counted from 1 between commas, as a number with "." as decimal point.
// Nothing for a missing field, one that holds no number, or the instrument's no-reading mark
// (9.91E+37), so a reading that was never made is never judged as a value.
std::optional<double> ReplyField(const std::string& reply, std::size_t n);

// The power of a "fetch:dap?" reply ("0,-20.123"): its second field. Nothing when the reply holds
// no such number (ReplyField 2).
std::optional<double> DapPower(const std::string& reply);

// A power meter reading ("-1.23456789E+01"); nothing for a reply that is no number or the
// meter's overrange mark.
std::optional<double> MeterPower(const std::string& reply);

// The text a report shows for a reading that was never made; it judges as a failure. Shorter than
// its 10-character column, so a blank still parts it from the next one.
inline constexpr const char* kNoReading = "Not read";

}  // namespace option003
