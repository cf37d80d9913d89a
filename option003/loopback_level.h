#pragma once

#include "option003/opt003_context.h"
#include "option003/path_loss.h"

#include <optional>
#include <string>

namespace option003 {

// One point of "Loopback Source Level Accuracy": the detector's reading of the CDMA 2000 cell
// signal (with added noise, if the table asks for it) against its reading of a CW signal set to
// the total power the test set's level factors say the cell signal has.
class clsLBLASetup {
public:
    explicit clsLBLASetup(Opt003Context& context) : context_(context), pathLoss_(context) {}

    // The level factors as the test set reports them (linear, "." as decimal point).
    void setCellLevFac(std::string factor) { cellLevFac_ = std::move(factor); }
    void setAWGNLevFac(std::string factor) { awgnLevFac_ = std::move(factor); }

    void RunSetup(const std::string& pFreq, const std::string& pExpPower, const std::string& pAmp,
                  const std::string& pAWGNLev, const std::string& pLL, const std::string& pUL);

    // The total power of the cell signal at `cellDbm` and of the noise at `noiseDbm` (none: no
    // noise), in dBm, through their level factors; nothing when a factor is no positive number.
    static std::optional<double> TotalSourcePower(const std::string& cellFactor, const std::string& noiseFactor,
                                                  double cellDbm, std::optional<double> noiseDbm);

private:
    // The detector's reading at the analyzer after the signal was set up.
    std::optional<float> readPower(const std::string& freq);

    Opt003Context& context_;
    clsOpt003LBPathLoss pathLoss_;
    std::string cellLevFac_;
    std::string awgnLevFac_;
};

class clsOpt003LBLA {
public:
    explicit clsOpt003LBLA(Opt003Context& context) : context_(context) {}
    void RunLBLA();

private:
    Opt003Context& context_;
};

}  // namespace option003
