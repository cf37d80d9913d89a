#pragma once

#include <optional>
#include <string>

namespace results {

// The four statements of compliance of ILAC-G8:2009 with the guard band equal to the expanded
// uncertainty: a result inside its limits by at least U passes; inside but nearer a limit than U,
// a conditional pass; outside but by no more than U, a conditional fail; outside by more, a fail.
enum class GuardedDecision { Pass, ConditionalPass, ConditionalFail, Fail };

inline constexpr const char* kDecisionRule = "ILAC-G8:2009, guard band w = U (k = 2)";

// A missing limit is no limit on that side; a value exactly on a limit is inside it, exactly U
// inside a limit passes, exactly U outside is a conditional fail.
GuardedDecision DecideGuarded(double value, std::optional<double> lower, std::optional<double> upper,
                              double expandedUncertainty);

// "Pass", "Conditional pass", "Conditional fail", "Fail".
std::string DecisionText(GuardedDecision decision);

}  // namespace results
