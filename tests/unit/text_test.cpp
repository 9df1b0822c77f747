#include "app/text.h"

#include <gtest/gtest.h>

TEST(FormatText, SubstitutesArgumentsLiterally)
{
    EXPECT_EQ(FormatText(L"\tDeleted Regkey: \"%s\"\n", {L"HKEY_CURRENT_USER\\A%s%n%d"}),
              L"\tDeleted Regkey: \"HKEY_CURRENT_USER\\A%s%n%d\"\n");
    EXPECT_EQ(FormatText(L"%s Quorvex Tool", {L""}), L" Quorvex Tool");
    EXPECT_EQ(FormatText(L"a %s b %s", {L"1"}), L"a 1 b %s");
    EXPECT_EQ(FormatText(L"no arguments", {}), L"no arguments");
}

TEST(EqualsIgnoreCase, ComparesWholeNamesOrdinally)
{
    EXPECT_TRUE(EqualsIgnoreCase(L"quorvextool", L"QuorvexTool"));
    EXPECT_TRUE(EqualsIgnoreCase(L"", L""));
    EXPECT_FALSE(EqualsIgnoreCase(L"DeleteFile", L"DeleteFiles"));
    EXPECT_FALSE(EqualsIgnoreCase(L"yes", L"ye"));
}

TEST(ExtensionOf, TakesTextFromTheLastDot)
{
    EXPECT_EQ(ExtensionOf(L"C:\\a\\b.INI"), L".INI");
    EXPECT_EQ(ExtensionOf(L"C:\\a\\b.ini.bak"), L".bak");
    EXPECT_EQ(ExtensionOf(L"C:\\a.dir\\file"), L".dir\\file");
    EXPECT_EQ(ExtensionOf(L"C:\\a\\file"), L"");
}
