#include "results/guarded_decision.h"

#include <algorithm>
#include <limits>

namespace results {

GuardedDecision DecideGuarded(double value, std::optional<double> lower, std::optional<double> upper,
                              double expandedUncertainty)
{
    constexpr double kNone = std::numeric_limits<double>::infinity();
    // Decimal readings and limits are not exact in binary: a value printed exactly on a boundary
    // must fall on the side the rule gives it, not on the side its rounding happens to.
    constexpr double kTolerance = 1e-9;
    // How far inside its nearest limit the value is; negative outside.
    const double margin = std::min(lower ? value - *lower : kNone, upper ? *upper - value : kNone) + kTolerance;
    if (margin >= expandedUncertainty)
        return GuardedDecision::Pass;
    if (margin >= 0)
        return GuardedDecision::ConditionalPass;
    if (margin >= -expandedUncertainty)
        return GuardedDecision::ConditionalFail;
    return GuardedDecision::Fail;
}

std::string DecisionText(GuardedDecision decision)
{
    switch (decision) {
    case GuardedDecision::Pass: return "Pass";
    case GuardedDecision::ConditionalPass: return "Conditional pass";
    case GuardedDecision::ConditionalFail: return "Conditional fail";
    case GuardedDecision::Fail: return "Fail";
    }
    return "Fail";
}

}  // namespace results
