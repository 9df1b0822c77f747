#include "registry/product_places.h"
#include "registry/registry_guard.h"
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
    const std::wstring rest = slash == std::wstring::npos ? std::wstring() : key.substr(slash + 1);
    std::vector<std::wstring> spellings = {key};
    const auto withViewStep = [](const std::wstring& prefix, const std::wstring& below) {
        return prefix + L"\\WOW6432Node" + (below.empty() ? L"" : L"\\" + below);
    };
    const auto joined = [](const std::wstring& prefix, const std::wstring& below) {
        return below.empty() ? prefix : prefix + L"\\" + below;
    };
    if (root == L"HKEY_LOCAL_MACHINE" && StartsWithPart(rest, L"SOFTWARE")) {
        spellings.push_back(withViewStep(L"HKEY_LOCAL_MACHINE\\SOFTWARE", rest.substr(std::min(rest.size(), std::size_t{9}))));
    } else if (root == L"HKEY_CURRENT_USER") {
        spellings.push_back(joined(L"HKEY_USERS\\S-1-5-21-1", rest));
        if (StartsWithPart(rest, L"Software"))
            spellings.push_back(withViewStep(L"HKEY_CURRENT_USER\\Software", rest.substr(std::min(rest.size(), std::size_t{9}))));
    } else if (root == L"HKEY_CLASSES_ROOT") {
        for (const wchar_t* home : {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes", L"HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Classes",
                                    L"HKEY_CURRENT_USER\\Software\\Classes", L"HKEY_USERS\\S-1-5-21-1_Classes"})
            spellings.push_back(joined(home, rest));
        spellings.push_back(withViewStep(L"HKEY_CLASSES_ROOT", rest));
    }
    for (std::size_t i = 0, written = spellings.size(); i < written; ++i) {
        spellings.push_back(spellings[i] + L"\\");
        spellings.push_back(FoldedCase(spellings[i]));
    }
    return spellings;
}

// A product place's pattern with a name of the system's ("*", every file) for each "<any>" step.
std::wstring Concrete(std::wstring pattern)
{
    for (std::size_t at; (at = pattern.find(L"<any>")) != std::wstring::npos;)
        pattern.replace(at, 5, L"*");
    return pattern;
}

bool PathRefused(const std::wstring& key)
{
    return JudgeRegistryKeyPath(key).refused;
}

} // namespace

// Every place of the system, in every spelling, is refused with what lies below it and what lies
// above it; a key of a vendor's own beside them is not.
TEST(ProductPlaces, TheSystemsPlacesAreClosedInEverySpelling)
{
    const std::vector<PlaceEntry> places = SystemPlaceTable();
    ASSERT_FALSE(places.empty());
    for (const PlaceEntry& place : places)
        for (const std::wstring& spelling : SpellingsOf(place.path)) {
            SCOPED_TRACE(ToUtf8(spelling));
            EXPECT_TRUE(PathRefused(spelling));
            // Below a place of the system a key is never open: refused, or an entry of a product place.
            const std::wstring below = spelling + (spelling.back() == L'\\' ? L"" : L"\\") + L"QuorvexBelow\\Deeper";
            const RegistryPlace::Kind kind = LocateRegistryKey(below).kind;
            EXPECT_NE(kind, RegistryPlace::Kind::Open);
            if (kind != RegistryPlace::Kind::ProductEntry) {
                EXPECT_TRUE(PathRefused(below));
            }
        }
    for (const wchar_t* above : {L"HKEY_LOCAL_MACHINE", L"HKEY_LOCAL_MACHINE\\SOFTWARE", L"HKEY_CURRENT_USER\\Software",
                                 L"HKEY_USERS", L"HKEY_USERS\\S-1-5-21-1", L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node",
                                 L"HKEY_CLASSES_ROOT", L"HKEY_CURRENT_CONFIG\\Software", L"HKLM\\SOFTWARE\\Acme"})
        EXPECT_TRUE(PathRefused(above)) << ToUtf8(above);
    for (const wchar_t* vendor : {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Acme", L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Acme\\Writer",
                                  L"HKEY_CURRENT_USER\\Software\\Acme\\Writer", L"HKEY_USERS\\S-1-5-21-1\\Software\\Acme"})
        EXPECT_FALSE(PathRefused(vendor)) << ToUtf8(vendor);
}

// A product place's list is the system's; an entry in it, and a key inside the entry, is a
// product's as far as its path tells (its content is judged when it is opened).
TEST(ProductPlaces, EntriesOfEveryProductPlaceAreOpenAndTheListsAreNot)
{
    const std::vector<PlaceEntry> places = ProductPlaceTable();
    ASSERT_FALSE(places.empty());
    for (const PlaceEntry& place : places) {
        const std::wstring list = Concrete(place.path);
        for (const std::wstring& spelling : SpellingsOf(list)) {
            SCOPED_TRACE(ToUtf8(spelling));
            const RegistryPlace located = LocateRegistryKey(spelling);
            // The event logs' lists lie in the event log service's entry, which its image keeps.
            if (located.kind == RegistryPlace::Kind::ProductEntry) {
                EXPECT_EQ(located.place->rule, EntryRule::Service);
            } else {
                EXPECT_TRUE(PathRefused(spelling));
            }
            if (place.keys) {
                EXPECT_FALSE(PathRefused(spelling + (spelling.back() == L'\\' ? L"" : L"\\") + L"QuorvexEntry\\Inside"));
            }
        }
    }
}

// What the measurements deleted without a refusal, by path alone where the path tells.
TEST(ProductPlaces, TheSystemsKeysThatWereOpenAreClosed)
{
    const std::wstring control = L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\";
    const std::wstring nt = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\";
    const std::wstring cv = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\";
    for (const std::wstring& key : {
             control + L"Lsa", control + L"SafeBoot", control + L"Class", control + L"Class\\{4d36e967-e325-11ce-bfc1-08002be10318}",
             control + L"ComputerName", control + L"Print", std::wstring(L"HKEY_LOCAL_MACHINE\\SYSTEM\\Setup"),
             std::wstring(L"HKEY_LOCAL_MACHINE\\SYSTEM\\DriverDatabase"), nt + L"Svchost", nt + L"Image File Execution Options",
             nt + L"Image File Execution Options\\notepad.exe", nt + L"Windows", cv + L"Policies",
             cv + L"Authentication", cv + L"Setup", cv + L"Internet Settings",
             std::wstring(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Office"),
             std::wstring(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Office\\Word"),
             std::wstring(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Office\\Word\\Addins"), cv + L"App Paths",
             cv + L"App Paths\\wordpad.exe", cv + L"Uninstall", std::wstring(L"HKEY_CLASSES_ROOT\\.txt"),
             std::wstring(L"HKEY_CLASSES_ROOT\\txtfile"), std::wstring(L"HKEY_CLASSES_ROOT\\http"),
             std::wstring(L"HKEY_CLASSES_ROOT\\SystemFileAssociations"), std::wstring(L"HKEY_CLASSES_ROOT\\exefile\\shell\\runas"),
             std::wstring(L"HKEY_CLASSES_ROOT\\.txt\\OpenWithProgids"), std::wstring(L"HKEY_CLASSES_ROOT\\*\\shellex"),
             std::wstring(L"HKEY_CLASSES_ROOT\\CLSID"), std::wstring(L"HKEY_CLASSES_ROOT\\Directory\\shell"),
             std::wstring(L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows NT"),
             std::wstring(L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings"),
             std::wstring(L"HKEY_CURRENT_USER\\Control Panel\\Desktop"),
             std::wstring(L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"),
             std::wstring(L"HKEY_USERS\\.DEFAULT\\Control Panel\\International"),
             std::wstring(L"HKEY_USERS\\.DEFAULT\\Software\\Acme"), std::wstring(L"HKEY_USERS\\S-1-5-18\\Software\\Acme"),
             std::wstring(L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.txt"),
         }) {
        EXPECT_TRUE(PathRefused(key)) << ToUtf8(key);
    }
    // Their products' neighbours stay open.
    for (const std::wstring& key : {
             cv + L"Uninstall\\Acme Writer", cv + L"App Paths\\acmewriter.exe",
             std::wstring(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Office\\Word\\Addins\\Acme.Addin"),
             std::wstring(L"HKEY_CLASSES_ROOT\\Acme.Document"), std::wstring(L"HKEY_CLASSES_ROOT\\.acme"),
             std::wstring(L"HKEY_CLASSES_ROOT\\*\\shellex\\ContextMenuHandlers\\AcmeMenu"),
             std::wstring(L"HKEY_CLASSES_ROOT\\Directory\\Background\\shellex\\ContextMenuHandlers\\AcmeMenu"),
             std::wstring(L"HKEY_CLASSES_ROOT\\SystemFileAssociations\\.jpg\\shell\\AcmeEdit"),
             std::wstring(L"HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32"),
             std::wstring(L"HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Services\\AcmeService"),
             std::wstring(L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Acme"),
             std::wstring(L"HKEY_USERS\\.DEFAULT\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Acme"),
         }) {
        EXPECT_FALSE(PathRefused(key)) << ToUtf8(key);
    }
}

// Values: the lists of values where products add theirs, and the system's own names in them.
TEST(ProductPlaces, ValuePlacesAndTheSystemsNamesInThem)
{
    struct Case {
        const wchar_t* key;
        bool place;
    } cases[] = {
        {L"HKEY_CURRENT_USER\\Environment", true},
        {L"HKEY_USERS\\S-1-5-21-1\\Environment", true},
        {L"HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Control\\Session Manager\\Environment", true},
        {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run", true},
        {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs", true},
        {L"HKEY_CLASSES_ROOT\\.txt\\OpenWithProgids", true},
        {L"HKEY_CURRENT_USER\\Software\\Classes\\.txt\\OpenWithProgids", true},
        {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion", false},
        {L"HKEY_CLASSES_ROOT\\.txt", false},
        {L"HKEY_CURRENT_USER\\Control Panel\\Desktop", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValuePlaceOf(c.key) != nullptr, c.place) << ToUtf8(c.key);
    const ProductPlace* environment = ValuePlaceOf(L"HKEY_CURRENT_USER\\Environment");
    ASSERT_NE(environment, nullptr);
    for (const wchar_t* name : {L"Path", L"PATH", L"TEMP", L"TMP", L"windir", L"ComSpec", L"PATHEXT"})
        EXPECT_TRUE(SystemNameReason(environment->names, name)) << ToUtf8(name);
    EXPECT_FALSE(SystemNameReason(environment->names, L"ACME_HOME"));
    const ProductPlace* openWith = ValuePlaceOf(L"HKEY_CLASSES_ROOT\\.txt\\OpenWithProgids");
    ASSERT_NE(openWith, nullptr);
    EXPECT_TRUE(SystemNameReason(openWith->names, L"txtfile"));
    EXPECT_FALSE(SystemNameReason(openWith->names, L"Acme.Document"));
    EXPECT_EQ(SystemClassOfType(L".TXT"), L"txtfile");
    EXPECT_EQ(SystemClassOfType(L".exe"), L"exefile");
    EXPECT_FALSE(SystemClassOfType(L".acme"));
    EXPECT_FALSE(SystemClassOfType(L"txtfile"));
}

// What a command line or an image starts, judged by where it lies.
TEST(ProductPlaces, WhatLiesInTheWindowsFolder)
{
    wchar_t windows[MAX_PATH] = {};
    ASSERT_GT(GetSystemWindowsDirectoryW(windows, MAX_PATH), 0u);
    const std::wstring w(windows);
    struct Case {
        std::wstring commandLine;
        bool windowsFolder;
    } cases[] = {
        {w + L"\\system32\\svchost.exe -k netsvcs", true},
        {L"%SystemRoot%\\system32\\svchost.exe -k netsvcs", true},
        {L"\"" + w + L"\\system32\\notepad.exe\" %1", true},
        {L"system32\\drivers\\acme.sys", true},
        {L"\\SystemRoot\\System32\\drivers\\acme.sys", true},
        {L"\\??\\" + w + L"\\system32\\drivers\\acme.sys", true},
        {L"notepad.exe %1", true},
        {w.substr(0, 2) + L"\\Program Files\\..\\" + w.substr(3) + L"\\regedit.exe", true},
        {w.substr(0, 2) + L"/" + w.substr(3) + L"/system32/cmd.exe", true},
        {L"rundll32.exe shell32.dll,Control_RunDLL", true},
        {L"rundll32.exe \"C:\\Program Files\\Acme\\acme.dll\",Start", false},
        {L"\"C:\\Program Files\\Acme\\acme.exe\" /background", false},
        {L"C:\\Program Files\\Acme\\acme.exe /background", false},
        {L"quorvex-no-such-program.exe", false},
        {L"\"%1\" %*", false},
        {L"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunsFromWindowsFolder(c.commandLine), c.windowsFolder) << ToUtf8(c.commandLine);
    EXPECT_TRUE(LiesInWindowsFolder(w + L"\\Fonts\\acme.ttf"));
    EXPECT_FALSE(LiesInWindowsFolder(L"C:\\Program Files\\Common Files\\Acme\\acme shared.dll"));
}

// The installer's bookkeeping that RemoveMsiReg removes: one product's, one component's and one
// upgrade code's entries are open, the lists and the rest of the installer's keys are not.
TEST(ProductPlaces, TheInstallersBookkeepingIsOpenEntryByEntry)
{
    const std::wstring installer = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\";
    for (const std::wstring& key : {
             installer + L"UserData\\S-1-5-18\\Products\\3E0F1A15B1C7E2C4A90100000000001A\\InstallProperties",
             installer + L"UserData\\S-1-5-21-1-2-3-1000\\Components\\A1933EB872380FC5A99EBB45CCFF1E88",
             installer + L"UpgradeCodes\\3E0F1A15B1C7E2C4A90100000000001F",
         })
        EXPECT_FALSE(PathRefused(key)) << ToUtf8(key);
    for (const std::wstring& key : {
             installer + L"UserData\\S-1-5-18\\Products", installer + L"UserData\\S-1-5-18\\Components",
             installer + L"UserData\\S-1-5-18", installer + L"UserData", installer + L"UpgradeCodes",
             installer + L"Folders", installer + L"Folders\\C:\\Program Files\\Acme\\",
         })
        EXPECT_TRUE(PathRefused(key)) << ToUtf8(key);
}
