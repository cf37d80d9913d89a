#include "platform/locale_info.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;

TEST(LocaleText, DecimalSeparatorOfNamedLocales)
{
    EXPECT_EQ(GetLocaleText("en_US", kLocaleDecimalSeparator), ".");
    EXPECT_EQ(GetLocaleText("de_DE", kLocaleDecimalSeparator), ",");
    EXPECT_EQ(GetLocaleText("fr_FR", kLocaleDecimalSeparator), ",");
    EXPECT_EQ(GetLocaleText("C", kLocaleDecimalSeparator), ".");
}

TEST(LocaleText, UnknownItemGivesEmptyText)
{
    EXPECT_EQ(GetLocaleText("de_DE", 9999), "");
    EXPECT_EQ(GetLocaleText("de_DE", 0), "");
}

}  // namespace
