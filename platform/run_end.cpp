/*
 * Joins a run's end into one line, leaving out an absent note or report but stating an absent
 * record: "FAIL. No record was kept."
 */
#include "platform/run_end.h"

namespace platform {

std::string RunEndText(const RunEnd& end)
{
    std::string text = end.run.empty() ? end.verdict + "." : end.run + ": " + end.verdict + ".";
    if (!end.note.empty())
        text += " " + end.note;
    if (end.report)
        text += " Report: " + end.report->string() + ".";
    text += end.record ? " Record: " + end.record->string() + "." : std::string(" No record was kept.");
    return text;
}

}  // namespace platform
