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
// hand-written rows, and an entry added to it is checked in every spelling without more rows. A key
// just below an entry stays deletable, unless the entry protects its whole subtree.
TEST(ProtectedKeys, EveryTableEntryIsRefusedInEverySpellingAndWhatIsBelowItIsNot)
{
    std::vector<ProtectedRegistryKeyEntry> keys;
    for (const wchar_t* key : {
             L"HKEY_LOCAL_MACHINE\\SOFTWARE",
             L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
             L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
             L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
             L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
             L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions",
             L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs",
             L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths",
             L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
             L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies",
             L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control",
             L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services",
             L"HKEY_CURRENT_USER\\Software\\Microsoft",
             L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
             L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
             L"HKEY_CURRENT_USER\\Software\\Policies",
             L"HKEY_CURRENT_USER\\Environment",
             L"HKEY_CURRENT_USER\\Control Panel",
             L"HKEY_CLASSES_ROOT\\CLSID", L"HKEY_CLASSES_ROOT\\Interface", L"HKEY_CLASSES_ROOT\\TypeLib",
             L"HKEY_CLASSES_ROOT\\AppID", L"HKEY_CLASSES_ROOT\\Installer", L"HKEY_CLASSES_ROOT\\*",
             L"HKEY_CLASSES_ROOT\\*\\shellex\\ContextMenuHandlers", L"HKEY_CLASSES_ROOT\\Directory\\shell",
             L"HKEY_CLASSES_ROOT\\Directory", L"HKEY_CLASSES_ROOT\\Folder", L"HKEY_CLASSES_ROOT\\Drive",
             L"HKEY_CLASSES_ROOT\\AllFilesystemObjects", L"HKEY_CLASSES_ROOT\\Applications",
             L"HKEY_CLASSES_ROOT\\.exe", L"HKEY_CLASSES_ROOT\\exefile\\shell\\open\\command",
         })
        keys.push_back({key, false});
    for (const wchar_t* key : {
             L"HKEY_LOCAL_MACHINE\\SAM",
             L"HKEY_LOCAL_MACHINE\\SECURITY",
             L"HKEY_LOCAL_MACHINE\\HARDWARE",
             L"HKEY_LOCAL_MACHINE\\BCD00000000",
             L"HKEY_LOCAL_MACHINE\\SYSTEM\\Select",
             L"HKEY_LOCAL_MACHINE\\SYSTEM\\MountedDevices",
             L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager",
             L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum",
             L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
             L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList",
             L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography",
             L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer",
         })
        keys.push_back({key, true});
    const std::vector<ProtectedRegistryKeyEntry> table = ProtectedRegistryKeyTable();
    ASSERT_FALSE(table.empty());
    keys.insert(keys.end(), table.begin(), table.end());
    for (const ProtectedRegistryKeyEntry& key : keys) {
        for (const std::wstring& spelling : SpellingsOf(key.path)) {
            SCOPED_TRACE(ToUtf8(spelling));
            EXPECT_TRUE(IsProtectedRegistryKey(spelling));
            EXPECT_EQ(IsProtectedRegistryKey(spelling + (spelling.back() == L'\\' ? L"" : L"\\") + L"QuorvexBelow"),
                      key.wholeSubtree);
        }
    }
}

// Inside the installer's machine-wide registrations, which stay whole, only a product's own entries
// of its bookkeeping may go (with their values); the places themselves and the rest do not.
TEST(ProtectedKeys, TheInstallersBookkeepingIsOpenOnlyEntryByEntry)
{
    const std::wstring installer = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\";
    struct Case {
        std::wstring key;
        bool protectedKey;
    };
    const Case cases[] = {
        {installer + L"UserData\\S-1-5-18\\Products\\3E0F1A15B1C7E2C4A90100000000001A", false},
        {installer + L"UserData\\S-1-5-18\\Products\\3E0F1A15B1C7E2C4A90100000000001A\\InstallProperties", false},
        {installer + L"UserData\\S-1-5-21-1-2-3-1000\\Components\\A1933EB872380FC5A99EBB45CCFF1E88", false},
        {installer + L"UpgradeCodes\\3E0F1A15B1C7E2C4A90100000000001F", false},
        {installer + L"UserData\\S-1-5-18\\Products", true},
        {installer + L"UserData\\S-1-5-18\\Components", true},
        {installer + L"UserData\\S-1-5-18", true},
        {installer + L"UserData", true},
        {installer + L"UpgradeCodes", true},
        {installer + L"UserData\\S-1-5-18\\Patches\\X", true},
        {installer + L"Folders", true},
        {installer + L"Products\\X", true},
    };
    for (const Case& c : cases) {
        for (const std::wstring& spelling : SpellingsOf(c.key)) {
            SCOPED_TRACE(ToUtf8(spelling));
            EXPECT_EQ(IsProtectedRegistryKey(spelling), c.protectedKey);
            EXPECT_EQ(IsProtectedRegistryValue(spelling, L"3E0F1A15B1C7E2C4A90100000000001A"), c.protectedKey);
        }
    }
}
