/*
 * Checks the arithmetic behind a verdict with tables of cases: PowerPointBudget combines the
 * standard uncertainties of a power reading into U, and DecideGuarded weighs a value's distance
 * from its limits against a U. Each table row carries its inputs and the expected result, and one
 * parameterised test body runs them all. The two halves do not feed each other here: the decision
 * cases bring their own U.
 */
#include "case_name.h"
#include "results/guarded_decision.h"
#include "results/uncertainty.h"

#include <gtest/gtest.h>

namespace {

using results::GuardedDecision;

// Each term by hand, each percentage and the mismatch taken on their larger side in dB: cal factor
// |10·lg(1 - cf/100)| / 2 (÷ √3 from a data-sheet limit), linearity |10·lg(1 - lin/100)| / √3,
// mismatch |20·lg(1 - Γs·Γl)| / √2, repeatability s / √n; U = 2 · √(Σ u²).
struct BudgetCase {
    // CaseName() is the suite's name generator, and GoogleTest accepts only unique parameter names
    // of letters, digits and underscores.
    const char* name;
    results::SensorUncertainty sensor;
    double sourceReflection;
    std::vector<double> readings;
    // One entry shorter for a single reading, as the repeatability term is then left out, not set
    // to zero.
    std::vector<double> standardDb;  // per term, in the budget's order
    double expandedDb;
};

class PowerPointBudget : public testing::TestWithParam<BudgetCase> {};

TEST_P(PowerPointBudget, TermsAndExpandedUncertaintyAsComputedByHand)
{
    const BudgetCase& c = GetParam();
    const results::UncertaintyBudget budget = results::PowerPointBudget(c.sensor, c.sourceReflection, c.readings);
    // ASSERT, because the loop below indexes both lists by the same i.
    ASSERT_EQ(budget.terms.size(), c.standardDb.size());
    for (std::size_t i = 0; i < c.standardDb.size(); ++i)
        EXPECT_NEAR(budget.terms[i].standardDb, c.standardDb[i], 5e-5) << budget.terms[i].name;
    // The hand figures are rounded to five decimals, so the tolerance must be wider than that
    // rounding.
    EXPECT_NEAR(budget.expandedDb, c.expandedDb, 5e-5);
    // Both sides come from the budget itself, with no hand rounding between them, hence the far
    // tighter tolerance.
    EXPECT_NEAR(budget.combinedDb * 2, budget.expandedDb, 1e-12);
    EXPECT_EQ(budget.readings, static_cast<int>(c.readings.size()));
}

// Defaults traced: the readings' s is 0.02 with n - 1 as divisor, giving 0.02/√3 = 0.01155. The
// squares 0.001925 + 0.000635 + 0.003811 + 0.000133 add up to 0.006504, whose root 0.08065 doubled
// is 0.1613 dB.
INSTANTIATE_TEST_SUITE_P(
    Cases, PowerPointBudget,
    testing::Values(
        // 0.0877/2, 0.0436/√3, 0.0873/√2, 0.02/√3 → 0.1613 dB.
        BudgetCase{"Defaults", {2.0, 1.0, 0.05}, 0.2, {-10.00, -10.02, -9.98},
                   {0.04387, 0.02520, 0.06173, 0.01155}, 0.16129},
        // No repeatability from a single reading: 0.1596 dB.
        BudgetCase{"OneReading", {2.0, 1.0, 0.05}, 0.2, {-10.0}, {0.04387, 0.02520, 0.06173}, 0.15962},
        // A data-sheet limit for the cal factor is rectangular: 0.0877/√3.
        BudgetCase{"CalFactorFromADataSheet", {2.0, 1.0, 0.05, true}, 0.2, {-10.0}, {0.05066, 0.02520, 0.06173},
                   0.16747},
        // 0.1323/2, 0.0218/√3, 0.2915/√2, 0.0816/√4 → 0.4413 dB.
        BudgetCase{"PoorMatch", {3.0, 0.5, 0.1}, 0.33, {0.1, 0.3, 0.2, 0.2},
                   {0.06614, 0.01257, 0.20610, 0.04082}, 0.44126}),
    testing_support::CaseName());

struct DecisionCase {
    const char* name;
    double value;
    // Either limit may be absent, which leaves a one-sided check: -50 against an upper limit of 1
    // alone is a plain pass.
    std::optional<double> lower;
    std::optional<double> upper;
    double u;
    GuardedDecision expected;
};

class GuardedDecisionRule : public testing::TestWithParam<DecisionCase> {};

// Pass needs a distance of at least U inside the nearer limit; on the limit or closer than U
// inside is a conditional pass; outside by up to and including U is a conditional fail, and
// further out a fail. With U = 0.16 and an upper limit of 1, 0.84 passes, 0.85 is 0.15 inside and
// so conditional, and 1.17 fails. With U = 0, a value on the limit is already U inside and passes.
TEST_P(GuardedDecisionRule, AtAndAroundTheBoundaries)
{
    const DecisionCase& c = GetParam();
    EXPECT_EQ(results::DecideGuarded(c.value, c.lower, c.upper, c.u), c.expected);
}

// Limits -1 .. +1 dB, U = 0.16 dB (decimal, so the boundaries are not exact in binary).
INSTANTIATE_TEST_SUITE_P(
    Cases, GuardedDecisionRule,
    testing::Values(DecisionCase{"Middle", 0.0, -1.0, 1.0, 0.16, GuardedDecision::Pass},
                    DecisionCase{"ExactlyUInsideUpper", 0.84, -1.0, 1.0, 0.16, GuardedDecision::Pass},
                    DecisionCase{"ExactlyUInsideLower", -0.84, -1.0, 1.0, 0.16, GuardedDecision::Pass},
                    DecisionCase{"JustWithinUOfUpper", 0.85, -1.0, 1.0, 0.16, GuardedDecision::ConditionalPass},
                    DecisionCase{"OnTheUpperLimit", 1.0, -1.0, 1.0, 0.16, GuardedDecision::ConditionalPass},
                    DecisionCase{"OnTheLowerLimit", -1.0, -1.0, 1.0, 0.16, GuardedDecision::ConditionalPass},
                    DecisionCase{"JustOutsideUpper", 1.01, -1.0, 1.0, 0.16, GuardedDecision::ConditionalFail},
                    DecisionCase{"ExactlyUOutsideUpper", 1.16, -1.0, 1.0, 0.16, GuardedDecision::ConditionalFail},
                    DecisionCase{"ExactlyUOutsideLower", -1.16, -1.0, 1.0, 0.16, GuardedDecision::ConditionalFail},
                    DecisionCase{"BeyondUOutsideUpper", 1.17, -1.0, 1.0, 0.16, GuardedDecision::Fail},
                    DecisionCase{"BeyondUOutsideLower", -1.17, -1.0, 1.0, 0.16, GuardedDecision::Fail},
                    DecisionCase{"UpperOnlyFarBelow", -50.0, std::nullopt, 1.0, 0.16, GuardedDecision::Pass},
                    DecisionCase{"LowerOnlyNearIt", 30.1, 30.0, std::nullopt, 0.16, GuardedDecision::ConditionalPass},
                    // A band narrower than 2U leaves no plain pass.
                    DecisionCase{"NarrowBand", 0.0, -0.1, 0.1, 0.16, GuardedDecision::ConditionalPass},
                    // -0.9 - (-1.2) is 0.29999999999999993 in binary: still exactly U inside.
                    DecisionCase{"ExactlyUInsideInDecimal", -0.9, -1.2, 1.0, 0.3, GuardedDecision::Pass},
                    DecisionCase{"ZeroUncertaintyOnLimit", 1.0, -1.0, 1.0, 0.0, GuardedDecision::Pass}),
    testing_support::CaseName());

// A plain TEST beside the parameterised suite: the cases above run as Cases/GuardedDecisionRule,
// so a filter on the bare name picks this one alone.
TEST(GuardedDecisionRule, NamesItsRuleAndStatements)
{
    // certificate_test.cpp looks for this same wording in the printed PDF, and for the decision
    // texts below, so a change of wording has to be made there too.
    EXPECT_EQ(std::string(results::kDecisionRule), "ILAC-G8:2009, guard band w = U (k = 2)");
    EXPECT_EQ(results::DecisionText(GuardedDecision::ConditionalPass), "Conditional pass");
    EXPECT_EQ(results::DecisionText(GuardedDecision::ConditionalFail), "Conditional fail");
}

}  // namespace
