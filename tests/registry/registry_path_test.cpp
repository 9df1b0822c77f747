// Splitting registry paths and naming root keys: pure text work.
#include "registry/registry_path.h"

#include <gtest/gtest.h>

TEST(RootKeyFromName, KnowsTheFourFullNamesInAnyCase)
{
    EXPECT_EQ(RootKeyFromName(L"HKEY_CLASSES_ROOT"), HKEY_CLASSES_ROOT);
    EXPECT_EQ(RootKeyFromName(L"hkey_current_user"), HKEY_CURRENT_USER);
    EXPECT_EQ(RootKeyFromName(L"Hkey_Local_Machine"), HKEY_LOCAL_MACHINE);
    EXPECT_EQ(RootKeyFromName(L"HKEY_USERS"), HKEY_USERS);
    for (const wchar_t* other : {L"HKLM", L"HKCU", L"HKEY_CURRENT_CONFIG", L"HKEY_PERFORMANCE_DATA", L"",
                                 L"HKEY_CURRENT_USER ", L"HKEY_CURRENT_USERS"})
        EXPECT_EQ(RootKeyFromName(other), nullptr) << "for \"" << testing::PrintToString(std::wstring(other)) << "\"";
}

TEST(SplitRegistryKeyPath, SplitsAtTheFirstBackslash)
{
    const auto split = SplitRegistryKeyPath(L"HKEY_CURRENT_USER\\Software\\Vendor\\App");
    ASSERT_TRUE(split);
    EXPECT_EQ(split->rootName, L"HKEY_CURRENT_USER");
    EXPECT_EQ(split->subKey, L"Software\\Vendor\\App");

    const auto trailing = SplitRegistryKeyPath(L"HKEY_CURRENT_USER\\");
    ASSERT_TRUE(trailing);
    EXPECT_EQ(trailing->subKey, L"");

    EXPECT_FALSE(SplitRegistryKeyPath(L"HKEY_CURRENT_USER"));
    EXPECT_FALSE(SplitRegistryKeyPath(L""));
}

TEST(SplitRegistryValuePath, TakesTheKeyBetweenFirstAndLastBackslash)
{
    struct Case {
        const wchar_t* path;
        const wchar_t* root;
        const wchar_t* subKey;
        const wchar_t* value;
    };
    const Case cases[] = {
        {L"HKEY_LOCAL_MACHINE\\A\\B\\C\\Value", L"HKEY_LOCAL_MACHINE", L"A\\B\\C", L"Value"},
        {L"HKEY_CURRENT_USER\\Software\\App\\", L"HKEY_CURRENT_USER", L"Software\\App", L""},
        // One backslash: the text after it is both the key and the value name.
        {L"HKEY_CURRENT_USER\\Name", L"HKEY_CURRENT_USER", L"Name", L"Name"},
        {L"HKEY_CURRENT_USER\\", L"HKEY_CURRENT_USER", L"", L""},
        {L"HKLM\\Key\\?INSTALLPATH?", L"HKLM", L"Key", L"?INSTALLPATH?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
        const auto split = SplitRegistryValuePath(c.path);
        ASSERT_TRUE(split);
        EXPECT_EQ(split->rootName, c.root);
        EXPECT_EQ(split->subKey, c.subKey);
        EXPECT_EQ(split->valueName, c.value);
    }
    EXPECT_FALSE(SplitRegistryValuePath(L"HKEY_CURRENT_USER"));
}

TEST(RegistryPaths, LongerThanTheWorkBufferAreRefused)
{
    const std::wstring root = L"HKEY_CURRENT_USER\\";
    const std::wstring fits = root + std::wstring(RegistryPathBufferChars - 1 - root.size() - 2, L'k') + L"\\v";
    ASSERT_EQ(fits.size(), RegistryPathBufferChars - 1);
    EXPECT_TRUE(SplitRegistryKeyPath(fits));
    EXPECT_TRUE(SplitRegistryValuePath(fits));

    const std::wstring tooLong = fits + L"x";
    EXPECT_FALSE(SplitRegistryKeyPath(tooLong));
    EXPECT_FALSE(SplitRegistryValuePath(tooLong));
}

TEST(ComposeKeyPath, NamesOnlyOneKeyJustBelowTheFixedPath)
{
    EXPECT_EQ(ComposeKeyPath(L"CLSID\\", L"{1234}"), std::wstring(L"CLSID\\{1234}"));
    EXPECT_EQ(ComposeKeyPath(L"", L"Vendor.Doc", L"\\CLSID"), std::wstring(L"Vendor.Doc\\CLSID"));
    for (const wchar_t* odd : {L"", L"\\", L"\\App", L"App\\", L"Vendor\\\\App", L"exefile\\shell", L"{1}\\InprocServer32"})
        EXPECT_FALSE(ComposeKeyPath(L"CLSID\\", odd)) << testing::PrintToString(std::wstring(odd));
}

TEST(ComposeKeyPath, RefusesAPathThatDoesNotFitInsteadOfCuttingIt)
{
    const std::wstring prefix = L"Software\\Microsoft\\Internet Explorer\\MenuExt\\";
    const std::wstring fits(ComposedKeyPathChars - 1 - prefix.size(), L'x');
    EXPECT_EQ(ComposeKeyPath(prefix, fits), prefix + fits);
    EXPECT_FALSE(ComposeKeyPath(prefix, fits + L"x"));
    EXPECT_FALSE(ComposeKeyPath(L"", fits, prefix + L"x"));
}
