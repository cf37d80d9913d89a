/*
 * Checks a report against its saved copy byte for byte, or saves it as the new copy when the
 * environment asks for that. The overload with a locale only builds the file name and hands over
 * to the other one. That one reads the whole file and splits both texts into lines only once they
 * have turned out to differ, to find the place.
 */
#include "golden_file.h"

#include "platform/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testing_support {
namespace {

std::filesystem::path goldenPath(const std::string& fileName)
{
    return std::filesystem::path(LINKWRIGHT_GOLDEN_DIR) / fileName;
}

bool updating()
{
    const char* flag = std::getenv("LINKWRIGHT_UPDATE_GOLDEN");
    // Exactly "1" turns saving on; unset, empty or "0" leaves the comparison.
    return flag != nullptr && std::string(flag) == "1";
}

// Splits at line feeds only, so a line's carriage return stays part of what is compared.
std::vector<std::string> lines(const std::string& text)
{
    return platform::split(text, '\n');
}

}  // namespace

void ExpectGolden(const std::string& fileName, const std::string& report)
{
    const std::filesystem::path path = goldenPath(fileName);
    if (updating()) {
        std::ofstream(path, std::ios::binary) << report;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "no golden report " << path << " (LINKWRIGHT_UPDATE_GOLDEN=1 writes it)";
    std::ostringstream golden;
    golden << in.rdbuf();
    if (golden.str() == report)
        return;
    const std::vector<std::string> expected = lines(golden.str());
    const std::vector<std::string> actual = lines(report);
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
    ADD_FAILURE() << "the report differs from " << path << " at line " << at + 1 << ":\n  golden: "
                  << testing::PrintToString(at < expected.size() ? expected[at] : std::string("<end>"))
                  << "\n  now:    " << testing::PrintToString(at < actual.size() ? actual[at] : std::string("<end>"));
}

void ExpectGolden(const std::string& flow, const GoldenLocale& locale, const std::string& report)
{
    ExpectGolden(flow + "_" + locale.name + ".txt", report);
}

}  // namespace testing_support
