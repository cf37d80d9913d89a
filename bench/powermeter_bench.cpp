// The power meter verification's own cost: compiling a large script and judging and laying out
// many measurements, without any instrument.
#include "powermeter/pm_report.h"
#include "powermeter/script_compiler.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// 10,000 lines: 500 loops, each a measurement pair as the delivered scripts write them.
std::string largeScript()
{
    // Three header lines and the closing @EndScript come on top of the loops, so the text has
    // 10,004 lines in all.
    std::string text = "Benchmark script\r\n@Procedure\r\ntitle = Large\r\n";
    // Eighteen lines, which the two loop markers bring to 20 per loop; 500 loops make the 10,000.
    // Keep that product in mind when adding a line here. The names in braces are left for the
    // compiler to fill from the channel lists.
    const char* body[] = {"sg = freq {fsg} MHz",        "pm = freq {fsg} mhz",    "ts = rfan:man:freq {fsg} MHz",
                          "pm = read?",                 "ref = reference",        "note = none",
                          "lower = -16",                "upper = -4",             "unit = dBm",
                          "name = Power meter at {fsg}", "ts = read:txp?",         "calc = difference",
                          "note = none",                "lower = -{lim}",         "upper = {lim}",
                          "unit = dB",                  "name = Error at {fsg}",  "! end of the point"};
    for (int loop = 0; loop < 500; ++loop) {
        text += "@BeginLoop\r\n";
        for (const char* line : body)
            text += std::string(line) + "\r\n";
        text += "@EndLoop\r\n";
    }
    return text + "@EndScript\r\n";
}

powermeter::ChannelLists hundredFrequencies()
{
    powermeter::ChannelLists lists;
    for (int i = 0; i < 100; ++i) {
        lists.frequencies.push_back(std::to_string(800 + 12 * i) + ".5");
        lists.limits.push_back(i < 50 ? "1.0" : "1.2");
    }
    return lists;
}

void BM_CompileTenThousandLinesWithHundredFrequencyLoops(benchmark::State& state)
{
    // Script and lists are built outside the timed loop, so that only the compilation is measured.
    const std::string text = largeScript();
    const powermeter::ChannelLists lists = hundredFrequencies();
    std::size_t compiled = 0;
    for (auto _ : state) {
        const powermeter::CompileResult result = powermeter::CompileScript(text, "Large.txt", lists);
        if (result.error) {
            // SkipWithError doesn't leave the loop by itself, hence the break. It also keeps the
            // size of a failed result out of the counter.
            state.SkipWithError(result.error->text.c_str());
            break;
        }
        compiled = result.script.size();
        benchmark::DoNotOptimize(compiled);
    }
    // Shows how many lines the script has after compilation, so a change in timing can be told
    // from a change in the amount of output.
    state.counters["compiled_lines"] = static_cast<double>(compiled);
}
BENCHMARK(BM_CompileTenThousandLinesWithHundredFrequencyLoops)->Unit(benchmark::kMillisecond);

// Times the whole path of a measurement: reading both limits from text, formatting the reading,
// judging it and laying out its line.
void BM_JudgeAndLayOutHundredThousandMeasurements(benchmark::State& state)
{
    for (auto _ : state) {
        int failures = 0;
        for (int i = 0; i < 100000; ++i) {
            powermeter::MeasurementRow row{"Error at " + std::to_string(800 + i % 1000) + " MHz",
                                           powermeter::ReadLimit("-1.0"), {}, powermeter::ReadLimit("1.0"), "dB", false};
            // Sweeps from -1.2 to just under 1.2, so both limits are crossed. The first 8,334
            // readings lie below -1.0 and the last 8,333 above 1.0, which leaves 83,333 between
            // them.
            const double reading = -1.2 + 0.000024 * i;
            row.reading = powermeter::ReadingText(reading, "en_US");
            // Judged on the number itself, not on the text formatted above, so rounding for
            // display can't change the verdict.
            row.failed = powermeter::Fails(row.lower, row.upper, reading);
            failures += row.failed ? 1 : 0;
            if (powermeter::ReportsRow(row))
                benchmark::DoNotOptimize(powermeter::MeasurementLine(row, "."));
        }
        // Uses the count, so the compiler can't drop the judging as work without a result.
        benchmark::DoNotOptimize(failures);
    }
}
BENCHMARK(BM_JudgeAndLayOutHundredThousandMeasurements)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
