#pragma once

#include <string>
#include <vector>

namespace testing_support {

// Reads CSV text as RFC 4180 says: quoted fields, doubled quotes inside them, CR LF rows. An
// unterminated quoted field fails the test that reads it.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text);

}  // namespace testing_support
