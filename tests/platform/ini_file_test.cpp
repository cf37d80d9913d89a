/*
 * Parses INI text held in strings to pin down lookups that ignore letter case, the rule for
 * repeated keys, and errors that carry the file name and line.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>

namespace {

using platform::IniError;
using platform::IniFile;

TEST(IniFile, ReadsSectionsKeysAndRepeatedKeys)
{
    const IniFile ini = IniFile::parse("; comment\n[VISA]\nBackend = simulated\n# another\n[Bench]\nx=1\nX = 2\n", "f.ini");
    EXPECT_EQ(ini.value("visa", "backend"), "simulated");
    EXPECT_EQ(ini.value("Bench", "x"), "2");  // the last of repeated keys
    // x and X both stay in the entry list; it is the lookup that settles on the last one.
    EXPECT_EQ(ini.section("Bench")->entries.size(), 2u);
    EXPECT_EQ(ini.value("VISA", "Library"), std::nullopt);
    EXPECT_EQ(ini.valueOr("Nope", "k", "fallback"), "fallback");
}

TEST(IniFile, MistakesNameFileAndLine)
{
    try {
        IniFile::parse("[A]\nok = 1\nbroken line\n", "f.ini");
        FAIL();
    } catch (const IniError& e) {
        EXPECT_EQ(e.line(), 3);
        EXPECT_STREQ(e.what(), "f.ini, line 3: expected \"key = value\", found \"broken line\"");
    }
    // A key before the first section header is refused too.
    EXPECT_THROW(IniFile::parse("k = v\n", "f.ini"), IniError);
    EXPECT_THROW(IniFile::parse("[A\n", "f.ini"), IniError);
    EXPECT_THROW(IniFile::load("/nonexistent/f.ini"), IniError);
}

}  // namespace
