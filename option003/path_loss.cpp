#include "option003/path_loss.h"

#include "option003/readings.h"
#include "platform/text.h"

namespace option003 {
namespace {

std::string megahertzText(int megahertz)
{
    return std::to_string(megahertz) + " mhz";
}

// The loopback switch is exercised before the measurement, so a contact that sat idle settles.
constexpr int kSwitchExercises = 25;
constexpr std::int64_t kSwitchSettleMs = 200;
constexpr double kFirstSourceDbm = -20;

}  // namespace

void clsOpt003LBPathLoss::RunLBPathLossCFs()
{
    Opt003Context& c = context_;
    c.addTitleBlock("Loopback Path Loss");
    c.repaint();
    for (int i = 0; i < kSwitchExercises; ++i) {
        c.ts("pl13:latc:rfint:loopback 1");
        c.clock.waitMs(kSwitchSettleMs);
        c.ts("pl13:latc:rfint:loopback 0");
    }
    c.ts("*rst");
    c.tsQuery("*opc?");
    for (const char* command :
         {"pl13:meas:acc all", "pl13:stat:rfs2:lev:rf off", "pl13:latc:rfint:path:source1 1", "pl13:latc:rfint:loopback 1",
          "call:oper:mode cw", "rfan:cont:meas:freq:auto off", "rfan:cont:upl:freq:auto off", "rfan:cont:pow:auto off",
          "call:cont:down:freq:auto off", "set:dap:cont 0", "set:dap:tim:stat 0", "set:dap:tim:time 1",
          "set:dap:coun:stat 1", "set:dap:coun:numb 10", "set:dap:spec 550"})
        c.ts(command);

    for (std::size_t n = 0; n < PathLossFactors::kLoopbackFrequencies.size(); ++n) {
        const int megahertz = PathLossFactors::kLoopbackFrequencies[n];
        const std::optional<double> factor = measureFactor(megahertz);
        // A factor that could not be measured is not kept: the later tests work with 0 dB there,
        // as before any measurement, and this point fails.
        c.pathLoss.PathLossCF[n] = factor ? static_cast<float>(*factor) : 0.0f;
        const std::string shown = factor ? platform::FormatLocaleNumber(*factor, 2, c.locale) : kNoReading;
        c.addLine(c.resultHandler.GetResults("Path Loss, " + std::to_string(megahertz) + " MHz", shown, "12", "28", "dB",
                                             false));
        c.postResult();
    }
    c.ts("pl13:stat:rfio:rfs:dest s1s2_rfinout");
}

std::optional<double> clsOpt003LBPathLoss::measureFactor(int megahertz)
{
    Opt003Context& c = context_;
    c.ts("rfan:man:upl:freq " + megahertzText(megahertz));
    c.ts("rfan:man:meas:freq " + megahertzText(megahertz));
    c.ts("rfan:cw:exp:pow 0 dbm");
    c.ts("call:rfg:freq " + megahertzText(megahertz));
    c.ts("call:pow:ampl -20 dbm");
    c.ts("init:dap");
    std::optional<double> reading = DapPower(c.tsQuery("fetch:dap?"));
    if (!reading)
        return std::nullopt;
    // The first reading is taken far from the detector's expected power; two more, each with the
    // source set by the factor so far, bring about 0 dBm to it, where it reads true.
    double factor = *reading - kFirstSourceDbm;
    for (int pass = 0; pass < 2; ++pass) {
        // Minus the factor, written as one number, so a path with loss instead of gain still
        // gives a level the test set can take ("-20.51", or "5" rather than "--5").
        c.ts("call:pow:ampl " + platform::formatGeneral(-factor, 7) + " dbm");
        c.ts("init:dap");
        reading = DapPower(c.tsQuery("fetch:dap?"));
        if (!reading)
            return std::nullopt;
        factor += *reading;
    }
    return factor;
}

float clsOpt003LBPathLoss::GetInterpolatedCF(const std::string& pFreq)
{
    const double megahertz = platform::parseDecimal(pFreq).value_or(0.0);
    if (const std::optional<float> factor = context_.pathLoss.Interpolated(megahertz))
        return *factor;
    context_.prompter.tell("Notitication", "Frequency too high or too low to interpolate.");
    const auto& factors = context_.pathLoss.PathLossCF;
    return megahertz > PathLossFactors::kLoopbackFrequencies.back() ? factors.back() : factors.front();
}

}  // namespace option003
