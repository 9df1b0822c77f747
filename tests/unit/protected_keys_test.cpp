#include "registry/protected_keys.h"
#include "base/text.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

bool StartsWithPart(const std::wstring& path, const std::wstring& part)
{
    return EqualsIgnoreCase(path.substr(0, part.size()), part) && (path.size() == part.size() || path[part.size()] == L'\\');
}

// Every spelling that reaches the key "ROOT\sub\key": its WOW6432Node form, its other homes (the
// classes under both Classes keys and a user's classes hive, the current user as a user of
// HKEY_USERS), with a trailing backslash and in other letter case.
std::vector<std::wstring> SpellingsOf(const std::wstring& key)
{
    const std::size_t slash = key.find(L'\\');
    const std::wstring root = key.substr(0, slash);
    const std::wstring rest = key.substr(slash + 1);
    std::vector<std::wstring> spellings = {key};
    const auto withViewStep = [](const std::wstring& prefix, const std::wstring& below) {
        return prefix + L"\\WOW6432Node" + (below.empty() ? L"" : L"\\" + below);
    };
    if (root == L"HKEY_LOCAL_MACHINE" && StartsWithPart(rest, L"SOFTWARE")) {
        spellings.push_back(withViewStep(L"HKEY_LOCAL_MACHINE\\SOFTWARE", rest.substr(std::min(rest.size(), std::size_t{9}))));
    } else if (root == L"HKEY_CURRENT_USER") {
        spellings.push_back(L"HKEY_USERS\\S-1-5-21-1\\" + rest);
        spellings.push_back(L"HKEY_USERS\\.DEFAULT\\" + rest);
        if (StartsWithPart(rest, L"Software"))
            spellings.push_back(withViewStep(L"HKEY_CURRENT_USER\\Software", rest.substr(std::min(rest.size(), std::size_t{9}))));
    } else if (root == L"HKEY_CLASSES_ROOT") {
        for (const wchar_t* home : {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes", L"HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Classes",
                                    L"HKEY_CURRENT_USER\\Software\\Classes", L"HKEY_USERS\\S-1-5-21-1_Classes"})
            spellings.push_back(std::wstring(home) + L"\\" + rest);
        spellings.push_back(withViewStep(L"HKEY_CLASSES_ROOT", rest));
        spellings.push_back(withViewStep(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes", rest));
    }
    for (std::size_t i = 0, written = spellings.size(); i < written; ++i) {
        spellings.push_back(spellings[i] + L"\\");
        spellings.push_back(FoldedCase(spellings[i]));
    }
    return spellings;
}

} // namespace

// The table's own keys, and the same written out by hand: an entry lost from the table fails the
// hand-written rows, and an entry added to it is checked in every spelling without more rows.
TEST(ProtectedKeys, EveryTableEntryIsRefusedInEverySpellingAndWhatIsBelowItIsNot)
{
    std::vector<std::wstring> keys = {
        L"HKEY_LOCAL_MACHINE\\SOFTWARE",
        L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
        L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
        L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
        L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
        L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions",
        L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs",
        L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
        L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies",
        L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control",
        L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services",
        L"HKEY_LOCAL_MACHINE\\SAM",
        L"HKEY_LOCAL_MACHINE\\SECURITY",
        L"HKEY_LOCAL_MACHINE\\HARDWARE",
        L"HKEY_CURRENT_USER\\Software\\Microsoft",
        L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
        L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
        L"HKEY_CURRENT_USER\\Software\\Policies",
        L"HKEY_CURRENT_USER\\Environment",
        L"HKEY_CURRENT_USER\\Control Panel",
        L"HKEY_CLASSES_ROOT\\CLSID", L"HKEY_CLASSES_ROOT\\Interface", L"HKEY_CLASSES_ROOT\\TypeLib",
        L"HKEY_CLASSES_ROOT\\AppID", L"HKEY_CLASSES_ROOT\\Installer", L"HKEY_CLASSES_ROOT\\*",
        L"HKEY_CLASSES_ROOT\\Directory", L"HKEY_CLASSES_ROOT\\Folder", L"HKEY_CLASSES_ROOT\\Drive",
        L"HKEY_CLASSES_ROOT\\AllFilesystemObjects", L"HKEY_CLASSES_ROOT\\Applications",
        L"HKEY_CLASSES_ROOT\\.exe", L"HKEY_CLASSES_ROOT\\exefile",
    };
    const std::vector<std::wstring> table = ProtectedRegistryKeyTable();
    ASSERT_FALSE(table.empty());
    keys.insert(keys.end(), table.begin(), table.end());
    for (const std::wstring& key : keys) {
        for (const std::wstring& spelling : SpellingsOf(key)) {
            SCOPED_TRACE(ToUtf8(spelling));
            EXPECT_TRUE(IsProtectedRegistryKey(spelling));
            EXPECT_FALSE(IsProtectedRegistryKey(spelling + (spelling.back() == L'\\' ? L"" : L"\\") + L"QuorvexBelow"));
        }
    }
}

TEST(ProtectedKeys, RefusesRootsSystemKeysAndKeysAboveThem)
{
    const wchar_t* const protectedKeys[] = {
        L"HKEY_LOCAL_MACHINE", L"HKEY_CURRENT_USER", L"HKEY_CLASSES_ROOT", L"HKEY_USERS",
        L"HKEY_LOCAL_MACHINE\\SOFTWARE", L"HKEY_LOCAL_MACHINE\\software\\microsoft",
        L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
        L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
        L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions",
        L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows", L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies",
        L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes", L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID",
        L"HKEY_LOCAL_MACHINE\\SYSTEM", L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet",
        L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services", L"HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Control",
        // The 32-bit view's spelling of the same keys.
        L"HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node", L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft",
        L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Classes\\CLSID", L"HKEY_CLASSES_ROOT\\Wow6432Node\\CLSID",
        L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Wow6432Node\\Interface",
        L"HKEY_CURRENT_USER\\Software", L"HKEY_CURRENT_USER\\Software\\Classes", L"HKEY_CURRENT_USER\\Software\\Microsoft",
        L"HKEY_CURRENT_USER\\Software\\Policies", L"HKEY_CURRENT_USER\\Environment", L"HKEY_CURRENT_USER\\Control Panel",
        L"HKEY_CURRENT_USER\\Software\\Classes\\CLSID",
        L"HKEY_USERS\\.DEFAULT", L"HKEY_USERS\\S-1-5-21-1\\Software", L"HKEY_USERS\\S-1-5-21-1_Classes\\TypeLib",
        L"HKEY_CLASSES_ROOT\\CLSID", L"HKEY_CLASSES_ROOT\\Interface", L"HKEY_CLASSES_ROOT\\TypeLib",
        L"HKEY_CLASSES_ROOT\\AppID", L"HKEY_CLASSES_ROOT\\Installer", L"HKEY_CLASSES_ROOT\\*",
        L"HKEY_CLASSES_ROOT\\Directory", L"HKEY_CLASSES_ROOT\\Folder", L"HKEY_CLASSES_ROOT\\Drive",
        L"HKEY_CLASSES_ROOT\\AllFilesystemObjects", L"HKEY_CLASSES_ROOT\\Applications",
        // Unknown roots can name nothing that may be deleted.
        L"HKLM\\SOFTWARE\\Acme", L"HKEY_CURRENT_CONFIG\\Software\\Acme",
    };
    for (const wchar_t* key : protectedKeys) {
        SCOPED_TRACE(ToUtf8(key));
        EXPECT_TRUE(IsProtectedRegistryKey(key));
    }
    const wchar_t* const deletableKeys[] = {
        L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Acme", L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Acme",
        L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Acme",
        L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\Acme",
        L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Acme", L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\{0}",
        L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Acme",
        L"HKEY_CURRENT_USER\\Software\\Acme", L"HKEY_CURRENT_USER\\Software\\Classes\\.acme",
        L"HKEY_CLASSES_ROOT\\.acme", L"HKEY_CLASSES_ROOT\\CLSID\\{0}", L"HKEY_CLASSES_ROOT\\Wow6432Node\\CLSID\\{0}",
        L"HKEY_CLASSES_ROOT\\*\\shellex\\ContextMenuHandlers\\Acme", L"HKEY_USERS\\S-1-5-21-1\\Software\\Acme",
    };
    for (const wchar_t* key : deletableKeys) {
        SCOPED_TRACE(ToUtf8(key));
        EXPECT_FALSE(IsProtectedRegistryKey(key));
    }
}

TEST(ProtectedKeys, NormalSubKeys)
{
    EXPECT_EQ(NormalRegistrySubKey(L"Software\\"), L"Software");
    EXPECT_EQ(NormalRegistrySubKey(L"\\\\Software\\\\Acme\\\\"), L"Software\\Acme");
    EXPECT_EQ(NormalRegistrySubKey(L"\\"), L"");
    EXPECT_EQ(NormalRegistrySubKey(L"a b\\c"), L"a b\\c");
}
