#pragma once

#include "option003/opt003_context.h"
#include "option003/path_loss.h"

#include <optional>
#include <string>

namespace option003 {

// What the points of the loopback tests share: the source level that brings a wanted power to
// the test set's analyzer, and the converter readings they average.

// The path-loss factor at a table point's frequency (MHz, as written), rounded to a whole number
// of MHz as the factors are interpolated for.
float FactorAtPoint(clsOpt003LBPathLoss& pathLoss, const std::string& pFreq);

// The source level for a wanted loopback power and the path-loss factor there: the wanted power
// less the factor, held at -13 dBm at most (the highest the source is set to); `noCanDo` tells
// when it had to be held, and the point is measured all the same.
struct LoopbackSourceLevel {
    float dbm;
    bool noCanDo;
};
LoopbackSourceLevel SourceLevelFor(double wantedDbm, float factor);

// Sends a query ten times and averages field 8 of the replies in linear units, in single
// precision, as the converter's filter readings are averaged. Nothing when one of them was no
// reading.
std::optional<float> AverageOfTenReadings(Opt003Context& context, const std::string& query);
// That average as a level in dB; nothing when it is no reading or not above zero, which no
// level can be.
std::optional<double> LevelOfTenReadings(Opt003Context& context, const std::string& query);

// A number rounded to a whole number, halves to the even one (-30.5 to -30, -31.5 to -32).
double RoundHalfEven(double value);

// A computed level as the test set is sent it: its shortest general form with "." as decimal
// point, with the digits its precision holds.
std::string LevelText(float dbm);
std::string LevelText(double dbm);

}  // namespace option003
