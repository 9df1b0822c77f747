#include "base/text.h"
#include "tests/support/test_files.h"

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

TEST(LeadingInteger, ReadsTheLeadingDecimalDigitsAndRefusesWhatDoesNotFitAnInt)
{
    const struct {
        const wchar_t* text;
        std::optional<int> value;
    } cases[] = {
        {L"12", 12},
        {L"  9th", 9},
        {L"+7", 7},
        {L"-3", -3},
        {L"", 0},
        {L"x12", 0},
        {L"-", 0},
        {L"2147483647", 2147483647},
        {L"-2147483648", -2147483647 - 1},
        {L"2147483648", std::nullopt},
        {L"-2147483649", std::nullopt},
        {L"99999999999999999999999", std::nullopt},
        {L"000000000000000000000013", 13},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LeadingInteger(c.text), c.value) << ToUtf8(c.text);
}
