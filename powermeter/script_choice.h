#pragma once

#include <functional>
#include <optional>
#include <string>

namespace powermeter {

// The script file of the active test application, from the test set's model text (as the
// verification window prepares it, e.g. "T530 K3101 (GSM Mobile)"). Rows that depend on the
// active format ask for it through `activeFormat` (the reply to "syst:appl:form:name?"), only
// when they are reached. Nothing when no row applies.
std::optional<std::string> ScriptFileName(const std::string& modelText,
                                          const std::function<std::string()>& activeFormat);

}  // namespace powermeter
