#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// How a run ended, as the engineer is told when it does: the verdict in words and where the run's
// report and record went, so that neither a colour nor a vanished window is all there is to go by.
struct RunEnd {
    std::string run;      // what ran, in the engineer's words: "Calibration of RF Source 1, RF IN/OUT"
    std::string verdict;  // "PASS", "FAIL", "INCOMPLETE" or "ABORTED"
    std::optional<std::filesystem::path> report{};  // where its report went; nothing: no file
    std::optional<std::filesystem::path> record{};  // where its record went; nothing: none kept
    std::string note{};  // what else it left that the engineer must know, as a sentence

    bool operator==(const RunEnd&) const = default;
};

// "Calibration of RF Source 1, RF IN/OUT: PASS. <note> Report: <path>. Record: <path>."
std::string RunEndText(const RunEnd& end);

}  // namespace platform
