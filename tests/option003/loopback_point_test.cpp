/*
 * Checks the loopback source level calculation, its rounding and its number formatting against
 * fixed values, with no instrument or bench involved.
 */
#include "option003/loopback_point.h"

#include <gtest/gtest.h>

namespace {

using option003::SourceLevelFor;

TEST(LoopbackPoint, SourceLevelIsTheWantedPowerLessTheFactorHeldAtMinus13)
{
    struct Case {
        double wanted;
        float factor;
        float level;
        bool noCanDo;
    };
    // The limit itself is allowed: 7.5 - 20.5 gives exactly -13 and no flag, while 7.6 - 20.5
    // gives -12.9, which is held at -13 and flagged.
    for (const Case& c : {Case{-10, 20.0f, -30.0f, false}, Case{-10, 2.0f, -13.0f, true},
                          Case{-33, 20.0f, -53.0f, false}, Case{7.5, 20.5f, -13.0f, false},
                          Case{7.6, 20.5f, -13.0f, true}}) {
        const option003::LoopbackSourceLevel level = SourceLevelFor(c.wanted, c.factor);
        EXPECT_FLOAT_EQ(level.dbm, c.level) << c.wanted << " " << c.factor;
        EXPECT_EQ(level.noCanDo, c.noCanDo) << c.wanted << " " << c.factor;
    }
}

TEST(LoopbackPoint, HalvesRoundToTheEvenNumber)
{
    for (const auto& [value, rounded] :
         {std::pair{-30.5, -30.0}, {-31.5, -32.0}, {-30.4, -30.0}, {-30.6, -31.0}, {0.5, 0.0}, {2.5, 2.0}}) {
        EXPECT_EQ(option003::RoundHalfEven(value), rounded) << value;
    }
}

TEST(LoopbackPoint, LevelsAreSentInTheirShortestFormWithTheirOwnPrecision)
{
    EXPECT_EQ(option003::LevelText(-30.0f), "-30");
    EXPECT_EQ(option003::LevelText(22.5f - 15.0f), "7.5");
    // Widening 19.87f to double exposes its float error, so the text runs to 15 significant digits
    // instead of "-10.13".
    EXPECT_EQ(option003::LevelText(-30.0 + static_cast<double>(19.87f)), "-10.1299991607666");
}

}  // namespace
