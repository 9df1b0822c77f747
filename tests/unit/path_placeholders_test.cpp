#include "files/path_placeholders.h"

#include <gtest/gtest.h>

namespace {

std::optional<std::wstring> FakeFolders(std::wstring_view token)
{
    if (token == L"?INSTALLPATH?")
        return std::wstring(L"C:\\Product\\");
    if (token == L"?PROGRAM_FILES?")
        return std::wstring(L"C:\\Program Files\\");
    if (token == L"?TEMP?")
        return std::wstring(L"C:\\Temp\\");
    return std::nullopt; // every other folder is unknown here
}

} // namespace

TEST(ExpandPlaceholders, Cases)
{
    struct Case {
        const wchar_t* input;
        std::optional<std::wstring> expected;
    } cases[] = {
        {L"C:\\plain\\path.txt", std::wstring(L"C:\\plain\\path.txt")},
        {L"?PROGRAM_FILES?Vendor\\app.exe", std::wstring(L"C:\\Program Files\\Vendor\\app.exe")},
        {L"?program_files?Vendor", std::wstring(L"?program_files?Vendor")},
        {L"?INSTALLPATH?a;?INSTALLPATH?b", std::wstring(L"C:\\Product\\a;C:\\Product\\b")},
        {L"?NOT_A_TOKEN?x", std::wstring(L"?NOT_A_TOKEN?x")},
        {L"?TEMP??INSTALLPATH?", std::wstring(L"C:\\Temp\\C:\\Product\\")},
        {L"?FONTS?x.ttf", std::nullopt}, // a token that occurs but cannot be resolved
        {L"", std::wstring()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandPlaceholders(c.input, FakeFolders), c.expected) << "input: " << testing::PrintToString(std::wstring(c.input));
}

TEST(ExpandPlaceholders, RefusesWhatDoesNotFitMaxPath)
{
    const std::wstring fits(MaxPathChars, L'a');
    EXPECT_EQ(ExpandPlaceholders(fits, FakeFolders), fits);
    EXPECT_EQ(ExpandPlaceholders(fits + L"a", FakeFolders), std::nullopt);

    // The expansion grows past the limit although the input fits.
    const std::wstring token = L"?PROGRAM_FILES?"; // 15 characters, its folder 17
    const std::wstring grows = token + std::wstring(MaxPathChars - token.size(), L'b');
    EXPECT_EQ(ExpandPlaceholders(grows, FakeFolders), std::nullopt);
}

// The machine's folders with this install path.
std::optional<std::wstring> Expanded(std::wstring_view text, const std::wstring& installPath)
{
    const ShellFolders shell;
    return ExpandPathPlaceholders(text, PathFolders(shell, installPath));
}

TEST(ExpandPathPlaceholders, InstallPathShorterThanThreeCharactersFails)
{
    EXPECT_EQ(Expanded(L"?INSTALLPATH?x", L""), std::nullopt);
    EXPECT_EQ(Expanded(L"?INSTALLPATH?x", L"C\\"), std::nullopt);
    EXPECT_EQ(Expanded(L"?INSTALLPATH?x", L"C:\\"), std::wstring(L"C:\\x"));
    EXPECT_EQ(Expanded(L"no token", L""), std::wstring(L"no token"));
}

TEST(ExpandPathPlaceholders, ShellFoldersEndWithABackslash)
{
    const std::optional<std::wstring> windows = Expanded(L"?WINDOWS?", L"");
    ASSERT_TRUE(windows);
    EXPECT_EQ(*windows, L"C:\\windows\\");
    const std::optional<std::wstring> temp = Expanded(L"?TEMP?", L"");
    ASSERT_TRUE(temp);
    EXPECT_EQ(temp->back(), L'\\');
}
