#include "registry/protected_keys.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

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
