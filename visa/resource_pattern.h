#pragma once

#include <string_view>

namespace visa {

// Matches a resource name against a VISA search expression: "?" any one character, "[...]" a
// set with ranges ("^" first negates), "*" zero or more and "+" one or more of what precedes,
// "\" takes the next character literally. Case is ignored, as VISA does for resource names.
bool matchesResourcePattern(std::string_view pattern, std::string_view name);

}  // namespace visa
