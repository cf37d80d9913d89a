/*
 * Builds report text by passing measurements through the result handler, which makes the
 * measurement lines and keeps the counts, between heading lines that are fixed. The summary reads
 * the handler's counters, so it has to come after the last GetResults call. The large report only
 * makes up blocks of measurements and hands them to SampleReport.
 */
#include "sample_report.h"

#include "option003/result_handler.h"
#include "platform/scripted_prompter.h"

namespace testing_support {

std::string SampleReport(const std::vector<std::pair<std::string, std::vector<SampleMeasurement>>>& blocks)
{
    platform::ScriptedPrompter prompter;
    const bool factory = false;
    option003::clsResultHandler handler(prompter, factory, "en_US");
    std::vector<std::string> lines = {
        "",
        "                    T530 FIELD UPGRADE VERIFICATION TEST RESULTS",
        "                    T530 K3103 Wireless Communications Test Set",
        "                    T530 Test Set Serial Number US44010123",
        "                    VP4418 Power Meter Serial Number MY41001234",
        "                    Current TA Revison for K3103 is \"A.07.20\"",
        "                         12/13/2026 at 10:15:00",
        "",
        "                                             Lower               Upper",
        "Measurement Name                             Limit     Actual    Limit     Unit   Fail",
        "============================================ ========= ========= ========= ====== ====",
    };
    for (const auto& [title, measurements] : blocks) {
        lines.push_back("");
        lines.push_back(title);
        lines.push_back("");
        // The handler takes the actual value before the limits, while SampleMeasurement holds the
        // lower limit first.
        for (const SampleMeasurement& m : measurements)
            lines.push_back(handler.GetResults(m.name, m.actual, m.lower, m.upper, m.unit, false));
    }
    lines.push_back("");
    lines.push_back("");
    lines.push_back("Summary: " + std::to_string(handler.Meas()) + " measurements made, " +
                    std::to_string(handler.Fail()) + " failures.");
    std::string text;
    // The separator goes before every line but the first, so the empty first line gives the
    // leading line break and the text ends without one.
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i > 0 ? "\r\n" : "") + lines[i];
    return text;
}

std::string LargeSampleReport(std::size_t lines)
{
    std::vector<std::pair<std::string, std::vector<SampleMeasurement>>> blocks;
    // A block adds 23 entries: an empty line, its title, another empty line and 20 measurements.
    // Asking for 100 lines gives 5 blocks (0, 23, 46, 69, 92), or 115 lines beside the headings
    // and summary.
    for (std::size_t written = 0; written < lines; written += 23) {
        std::vector<SampleMeasurement> block;
        // The values run from 15.47 at 400 MHz to 34.47 at 2300 MHz. From i = 13 (28.47) on they
        // lie above the upper limit of 28: 7 in each block.
        for (int i = 0; i < 20; ++i)
            block.push_back({"Path Loss, " + std::to_string(400 + i * 100) + " MHz", "12", std::to_string(15 + i % 20) + ".47",
                             "28", "dB"});
        blocks.emplace_back(blocks.empty() ? "Loopback Path Loss" : "Block " + std::to_string(blocks.size()),
                            std::move(block));
    }
    return SampleReport(blocks);
}

}  // namespace testing_support
